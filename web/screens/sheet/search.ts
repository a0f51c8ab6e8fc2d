// The search values of a sheet's route.

/** The search values of a sheet's route, each kept only in this one form. */
export interface SheetSearch {
  /** The page opens with version history shown. */
  panel?: 'history';
  first?: true;
  rename?: true;
}

/**
 * The validator of "/sheets/$sheetId". The router reads search values as JSON, so
 * "first=true" is the boolean true and "first=1" the number 1, which is dropped. A dropped
 * value is given as undefined, which hides the address's own value from the page.
 */
export function sheetSearch(search: Record<string, unknown>): SheetSearch {
  return {
    panel: search.panel === 'history' ? 'history' : undefined,
    first: search.first === true ? true : undefined,
    rename: search.rename === true ? true : undefined,
  };
}
