// The screens' reads of the cache, as React hooks over this window's queryClient.
import { useQuery } from '@tanstack/react-query';
import { queryClient, queryOptions } from './cache.ts';
import type { SheetListItem } from './types.ts';

export function meQuery(enabled = true) {
  return useQuery(queryOptions.me(enabled), queryClient);
}

export function sheetsQuery() {
  return useQuery(queryOptions.sheets(), queryClient);
}

export function sheetQuery(id: string) {
  return useQuery(
    { ...queryOptions.sheets(), select: (list: SheetListItem[]) => list.find((s) => s.id === id) },
    queryClient,
  );
}

export function tagsQuery() {
  return useQuery(queryOptions.tags(), queryClient);
}

export function trashQuery() {
  return useQuery(queryOptions.trash(), queryClient);
}

export function devicesQuery() {
  return useQuery(queryOptions.devices(), queryClient);
}

export function ratesQuery() {
  return useQuery(queryOptions.rates(), queryClient);
}
