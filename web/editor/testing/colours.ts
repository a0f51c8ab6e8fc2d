// The theme's colour roles as the applied look sets them on the page's root, with fixed
// light values, for test pages that show the editor without the app's look.
export const testColours: Readonly<Record<string, string>> = Object.freeze({
  '--foreground': '#1d1b20',
  '--primary': '#2a5bd7',
  '--muted-foreground': '#5f5c66',
  '--sidebar': '#f2eff7',
  '--faint': '#a6a2ad',
  '--selected': '#e4e0ec',
  '--popover': '#ffffff',
  '--popover-foreground': '#1d1b20',
  '--border': '#d9d5e0',
  '--menu-shadow': '0 6px 24px rgb(0 0 0 / 16%)',
  '--tertiary': '#7d5260',
  '--person-0-pill': '#dbe8fb',
  '--person-0-pill-text': '#1c4f8f',
  '--person-1-pill': '#f8e4d2',
  '--person-1-pill-text': '#7d4312',
  '--person-2-pill': '#d9efe3',
  '--person-2-pill-text': '#1e5b3e',
  '--person-3-pill': '#e8e0f7',
  '--person-3-pill-text': '#4e3583',
  '--person-4-pill': '#f6dde5',
  '--person-4-pill-text': '#7a2f46',
  '--person-5-pill': '#d7eef2',
  '--person-5-pill-text': '#1c5d69',
});

export function applyTestColours(element: HTMLElement): void {
  for (const [name, value] of Object.entries(testColours)) element.style.setProperty(name, value);
}
