// The opening and closing animations of menus, popovers and dialogs (the enter and exit
// animations of the style sheet), keyed on Radix's data-state and data-side attributes.

export const fadeInOut =
  'data-[state=open]:animate-in data-[state=closed]:animate-out data-[state=open]:fade-in-0 data-[state=closed]:fade-out-0';

/** Fades and zooms in from 95 %, and out again. */
export const popInOut = `${fadeInOut} data-[state=open]:zoom-in-95 data-[state=closed]:zoom-out-95`;

/** Slides 8 px in from the side it opens on. */
export const slideFromSide =
  'data-[side=bottom]:slide-in-from-top-2 data-[side=left]:slide-in-from-right-2 data-[side=right]:slide-in-from-left-2 data-[side=top]:slide-in-from-bottom-2';
