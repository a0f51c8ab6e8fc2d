// The welcome page's background: the demo people type the sample sheet's rows one after
// another and each answer appears. Decoration only: hidden from assistive technology and
// never taking the pointer. Its geometry is in welcome.css.
import { useEffect, useState } from 'react';
import { personPalette, personPaletteAt } from '../../screens/look.ts';
import { sampleLine, sampleSheet, type SampleRow, type SampleSpan } from '../../screens/sampleSheet.ts';
import { demoFrame, demoPeople, demoTickMs, type DemoFrame } from './demo.ts';
import { usePrefersReducedMotion } from './reducedMotion.ts';

function Span({ span: [kind, text] }: { span: SampleSpan }) {
  if (kind === 'me' || kind === 'Dagny' || kind === 'Zofia') {
    // The pill colours of the person's colour in the current shade (applyLook writes them).
    const n = personPalette.indexOf(personPaletteAt(demoPeople[kind].colour));
    return (
      <span
        className="welcome-demo-pill"
        data-kind="person"
        style={{ backgroundColor: `var(--person-${n}-pill)`, color: `var(--person-${n}-pill-text)` }}
      >
        {text}
      </span>
    );
  }
  return <span data-kind={kind}>{text}</span>;
}

function Caret({ sample }: { sample: SampleRow }) {
  const person = demoPeople[sample.author!];
  const solid = personPaletteAt(person.colour).solid;
  return (
    <span className="welcome-demo-caret" data-caret="" style={{ backgroundColor: solid }}>
      <span className="welcome-demo-tag" style={{ backgroundColor: solid }}>
        {person.name}
      </span>
    </span>
  );
}

function Row({ sample, frame, index }: { sample: SampleRow; frame: DemoFrame; index: number }) {
  const active = frame.active === index;
  const line = sampleLine(sample);
  const typing = active && frame.typed < line.length;
  const answerShown = !active || frame.answer;
  return (
    <div className="welcome-demo-row" data-active={active || undefined}>
      <span className="welcome-demo-text">
        {typing ? line.slice(0, frame.typed) : sample.spans.map((span, i) => <Span key={i} span={span} />)}
        {active && frame.caret && <Caret sample={sample} />}
      </span>
      {sample.answer !== '' && (
        <span className="welcome-demo-answer" data-shown={answerShown || undefined}>
          {sample.answer}
        </span>
      )}
    </div>
  );
}

/** Ticks since the page opened, one every 70 ms; with reduced motion it stays 0. */
function useDemoCounter(): number {
  const still = usePrefersReducedMotion();
  const [counter, setCounter] = useState(0);
  useEffect(() => {
    if (still) return;
    const timer = setInterval(() => setCounter((n) => n + 1), demoTickMs);
    return () => clearInterval(timer);
  }, [still]);
  return still ? 0 : counter;
}

export function WelcomeDemo() {
  const frame = demoFrame(useDemoCounter());
  return (
    <div className="welcome-demo" aria-hidden="true" data-active-row={frame.active} data-tick={frame.p}>
      <div className="welcome-demo-sheet">
        {sampleSheet.map((sample, index) => (
          <Row key={index} sample={sample} frame={frame} index={index} />
        ))}
      </div>
    </div>
  );
}
