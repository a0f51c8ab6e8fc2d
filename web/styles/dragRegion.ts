// The shell's drag-region mark: an element carrying it moves the window when pressed directly
// (a double-click zooms it); its buttons, links and fields stay the page's own. The shell's
// page script listens for exactly this attribute and value; app.css styles the same mark.

/** Spread onto an element that moves the window: `<header {...dragRegion}>`. */
export const dragRegion = { 'data-vorlin-drag-region': 'true' } as const;
