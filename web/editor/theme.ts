// The editor's style rules. Sizes are style variables a screen may set on any element
// around the editor; colours are the theme's colour roles, set on the page by the look.
import { EditorView } from '@codemirror/view';

const side = 'var(--sheet-side, 48px)';

/** The spans' colours and the person pills. */
const spanRules = {
  '.cm-vorlin-comment, .cm-vorlin-label': { color: 'var(--muted-foreground)', fontStyle: 'italic' },
  '.cm-vorlin-currency, .cm-vorlin-unit, .cm-vorlin-zone, .cm-vorlin-date': { color: 'var(--primary)' },
  '.cm-vorlin-keyword, .cm-vorlin-function': { color: 'var(--muted-foreground)', fontWeight: '500' },
  '.cm-vorlin-variable': { fontWeight: '600' },
  '.cm-vorlin-operator': { color: 'var(--muted-foreground)' },
  '.cm-vorlin-tag, .cm-vorlin-person': {
    padding: '2px 7px',
    borderRadius: '6px',
    fontSize: '13px',
    fontWeight: '500',
    lineHeight: '1',
  },
  '.cm-vorlin-tag, .cm-vorlin-person-unknown': { background: 'var(--selected)' },
  ...Object.fromEntries(
    [0, 1, 2, 3, 4, 5].map((n) => [
      `.cm-vorlin-person-${n}`,
      { background: `var(--person-${n}-pill)`, color: `var(--person-${n}-pill-text)` },
    ]),
  ),
};

/** Answers at the right of their lines, and the payment boxes under settle lines. */
const answerRules = {
  '.cm-line': {
    position: 'relative',
    padding: `0 calc(${side} + max(var(--sheet-answer-column, 196px), var(--answer-w, 0ch) + 12px)) 0 ${side}`,
  },
  '.cm-vorlin-answer': {
    position: 'absolute',
    top: '0',
    right: side,
    maxWidth: 'var(--sheet-answer-max, 220px)',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
    textAlign: 'right',
    fontWeight: '500',
    fontStyle: 'normal',
    userSelect: 'none',
    cursor: 'copy',
    animation: 'cm-vorlin-fade 150ms ease-out',
  },
  '.cm-vorlin-answer-strong': { fontWeight: '600' },
  '.cm-vorlin-answer-unit': { color: 'var(--muted-foreground)', fontWeight: '400' },
  '@keyframes cm-vorlin-fade': { from: { opacity: '0.4' }, to: { opacity: '1' } },
  '.cm-vorlin-below': {
    width: 'var(--sheet-below-width, 360px)',
    margin: `2px 0 6px calc(${side} - 4px)`,
    padding: '4px 12px',
    borderRadius: '8px',
    background: 'var(--sidebar)',
    lineHeight: '28px',
    boxSizing: 'border-box',
  },
  '.cm-vorlin-below-row': { display: 'flex', gap: '12px' },
  '.cm-vorlin-below-row > :first-child': { flex: '1', minWidth: '0' },
  '.cm-vorlin-below-value': { fontWeight: '600' },
};

export const editorTheme = EditorView.theme({
  ...answerRules,
  ...spanRules,
});
