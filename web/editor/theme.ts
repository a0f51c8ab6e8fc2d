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

/** The editor itself: root, text, lines, gutter, caret, selection, placeholder, others' carets. */
const editorRules = {
  '&': { color: 'var(--foreground)', background: 'transparent', fontSize: '15px', height: '100%' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': {
    fontFamily: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif',
    lineHeight: 'var(--sheet-line-height, 32px)',
    fontVariantNumeric: 'tabular-nums',
    overflowX: 'hidden',
  },
  '.cm-content': { padding: '0 0 var(--sheet-bottom, 32px)', caretColor: 'var(--primary)' },
  '.cm-activeLine': { background: 'var(--sidebar)' },
  '.cm-gutters': { background: 'transparent', border: 'none', color: 'var(--faint)' },
  '.cm-lineNumbers .cm-gutterElement': {
    boxSizing: 'border-box',
    minWidth: `calc(${side} - 12px)`,
    padding: '0 10px 0 0',
    fontSize: '12px',
    textAlign: 'right',
  },
  '.cm-activeLineGutter': { background: 'var(--sidebar)', color: 'var(--muted-foreground)' },
  '&:not(.cm-focused) .cm-activeLine, &:not(.cm-focused) .cm-activeLineGutter': {
    background: 'transparent',
    color: 'inherit',
  },
  '&.cm-vorlin-numbered .cm-line': { paddingLeft: '12px' },
  '.cm-cursor, .cm-dropCursor': { borderLeft: '2px solid var(--primary)', marginLeft: '-1px' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
    { background: 'color-mix(in srgb, var(--primary) 22%, transparent) !important' },
  '.cm-placeholder': { color: 'var(--faint)' },
  '.cm-vorlin-remote-caret': {
    position: 'relative',
    borderLeft: '2px solid',
    marginLeft: '-1px',
    pointerEvents: 'none',
  },
  '.cm-vorlin-remote-name': {
    position: 'absolute',
    top: '-14px',
    left: '-2px',
    padding: '0 5px',
    borderRadius: '4px',
    fontFamily: 'inherit',
    fontSize: '11px',
    fontWeight: '600',
    lineHeight: '16px',
    color: '#ffffff',
    whiteSpace: 'nowrap',
    userSelect: 'none',
  },
};

/** The completion list of the names above the caret. */
const completionRules = {
  '.cm-tooltip.cm-tooltip-autocomplete': {
    display: 'grid',
    gridTemplateColumns: '1fr auto',
    minWidth: '260px',
    maxWidth: '360px',
    padding: '4px',
    border: '1px solid var(--border)',
    borderRadius: '8px',
    background: 'var(--popover)',
    color: 'var(--popover-foreground)',
    boxShadow: 'var(--menu-shadow)',
    fontSize: '13px',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': {
    gridColumn: '1 / -1',
    maxHeight: '248px',
    fontFamily: 'inherit',
    fontVariantNumeric: 'tabular-nums',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li': {
    display: 'flex',
    alignItems: 'center',
    gap: '8px',
    padding: '0 8px',
    borderRadius: '6px',
    lineHeight: '30px',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]': { background: 'var(--sidebar)', color: 'inherit' },
  '.cm-completionLabel': {
    flex: '1',
    minWidth: '0',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
  },
  '.cm-completionMatchedText': { textDecoration: 'none', fontWeight: '600' },
  '.cm-completionDetail': { marginLeft: 'auto', fontStyle: 'normal', color: 'var(--muted-foreground)' },
  '.cm-vorlin-completion-footer': {
    marginTop: '4px',
    padding: '0 8px',
    borderTop: '1px solid var(--selected)',
    color: 'var(--tertiary)',
    fontSize: '11px',
    lineHeight: '26px',
  },
  '.cm-vorlin-completion-choose': { textAlign: 'right' },
};

export const editorTheme = EditorView.theme({
  ...editorRules,
  ...answerRules,
  ...spanRules,
  ...completionRules,
});
