// Going to a sheet's page, from wherever a screen is.
import { useNavigate } from '@tanstack/react-router';
import { useCallback } from 'react';

/** The search values a screen may open a sheet with: `first` for a sheet just made. */
export interface OpenSheetSearch {
  first?: true;
}

export type OpenSheet = (sheetId: string, search?: OpenSheetSearch) => void;

/** Goes to "/sheets/<id>" (a normal history entry) with the given search values only. */
export function useOpenSheet(): OpenSheet {
  const navigate = useNavigate();
  return useCallback(
    (sheetId, search = {}) => void navigate({ to: '/sheets/$sheetId', params: { sheetId }, search }),
    [navigate],
  );
}
