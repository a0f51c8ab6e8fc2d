// The row look that menu items and searchable-list items share: 6 px by 8 px inset, 4 px
// corners, 8 px between a 16 px icon (secondary colour unless coloured) and the text.

export const listRowClass =
  'relative flex cursor-default items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-hidden select-none';

export const listRowIconClass =
  "[&_svg]:pointer-events-none [&_svg]:shrink-0 [&_svg:not([class*='size-'])]:size-4 [&_svg:not([class*='text-'])]:text-muted-foreground";
