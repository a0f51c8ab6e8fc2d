// A text with the first case-insensitive occurrence of the query in semibold.

const specials = /[.*+?^${}()|[\]\\]/g;

export function HighlightMatch({ text, query }: { text: string; query?: string | null }) {
  if (!query) return <>{text}</>;
  const match = new RegExp(query.replace(specials, '\\$&'), 'iu').exec(text);
  if (!match) return <>{text}</>;
  const end = match.index + match[0].length;
  return (
    <>
      {text.slice(0, match.index)}
      <span className="font-semibold">{match[0]}</span>
      {text.slice(end)}
    </>
  );
}
