// The table's columns, chosen by the width of the table itself.

export type SheetColumn = 'select' | 'name' | 'tags' | 'people' | 'created' | 'edited';

/** Fixed widths in px; the name takes the rest. */
export const columnWidths: Readonly<Record<Exclude<SheetColumn, 'name'>, number>> = Object.freeze({
  select: 36,
  tags: 160,
  people: 140,
  created: 110,
  edited: 110,
});

/** Narrowest table width (px) at which each further column shows. */
export const columnBreaks = Object.freeze({ people: 480, tags: 600, created: 800 });

export function tableColumns(width: number): SheetColumn[] {
  const columns: SheetColumn[] = ['select', 'name'];
  if (width >= columnBreaks.tags) columns.push('tags');
  if (width >= columnBreaks.people) columns.push('people');
  if (width >= columnBreaks.created) columns.push('created');
  columns.push('edited');
  return columns;
}

/** The CSS grid columns of the header and every row. */
export function gridTemplate(columns: readonly SheetColumn[]): string {
  return columns.map((column) => (column === 'name' ? 'minmax(0, 1fr)' : `${columnWidths[column]}px`)).join(' ');
}
