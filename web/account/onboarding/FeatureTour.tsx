// Onboarding's last step: four slides of what a sheet does; finishing or skipping makes a
// first sheet and opens it.
import { useNavigate } from '@tanstack/react-router';
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { platform } from '../../platform/holder.ts';
import { currencyPath } from '../../screens/app/gate.ts';
import { addSheet } from '../../sync/pending.ts';
import { Button } from '../../ui/button.tsx';
import { cn } from '../../ui/cn.ts';
import { footerButtonClass, OnboardingFrame } from './OnboardingFrame.tsx';
import { tourSlides, type Part, type TourRow } from './tourSlides.ts';

export const tourWidth = 760;

const stageBackground: CSSProperties = {
  background:
    'radial-gradient(120% 90% at 50% 30%, color-mix(in srgb, var(--sidebar) 50%, var(--background)), var(--sidebar))',
};

const cardShadow: CSSProperties = { boxShadow: '0 0 0 1px rgb(0 0 0 / 0.06), 0 12px 32px rgb(0 0 0 / 0.08)' };

function LinePart({ part }: { part: Part }) {
  const { mark, text } = part;
  switch (mark.kind) {
    case 'plain':
      return <>{text}</>;
    case 'strong':
      return <span className="font-semibold">{text}</span>;
    case 'note':
      return <span className="text-muted-foreground italic">{text}</span>;
    case 'unit':
      return <span className="text-primary">{text}</span>;
    case 'keyword':
      return <span className="font-medium text-muted-foreground">{text}</span>;
    case 'pill':
      return (
        <span
          data-slot="person-pill"
          className="rounded-full px-2 py-0.5 text-[0.82em] font-medium"
          style={{
            backgroundColor: `var(--person-${mark.colour}-pill)`,
            color: `var(--person-${mark.colour}-pill-text)`,
          }}
        >
          {text}
        </span>
      );
    case 'caret':
      return (
        <span
          data-slot="person-caret"
          aria-label={`${text} is here`}
          className="relative ml-0.5 inline-block h-5 w-0.5 translate-y-1 align-baseline"
          style={{ backgroundColor: `var(--person-${mark.colour})` }}
        >
          <span
            className="absolute -top-4 left-0 rounded px-1.5 text-[11px] leading-4 font-semibold whitespace-nowrap text-white"
            style={{ backgroundColor: `var(--person-${mark.colour})` }}
          >
            {text}
          </span>
        </span>
      );
  }
}

function SlideRow({ row }: { row: TourRow }) {
  return (
    <div className={cn('flex gap-4', row.total && 'mt-1 border-t')}>
      <span className="min-w-0 flex-1 whitespace-nowrap">
        {row.line.map((part, k) => (
          <LinePart key={k} part={part} />
        ))}
      </span>
      <span
        className={cn(
          'whitespace-nowrap',
          row.answerLook === 'strong' ? 'font-semibold' : 'font-medium',
          row.answerLook === 'small' && 'text-[0.9em]',
        )}
      >
        {row.answer}
      </span>
    </div>
  );
}

export function FeatureTour() {
  const navigate = useNavigate();
  const slides = useMemo(() => tourSlides(platform<{ deviceWord: string }>().deviceWord), []);
  const last = slides.length - 1;
  const [index, setIndex] = useState(0);
  const finishing = useRef(false);
  const slide = slides[index]!;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'ArrowRight') setIndex((at) => Math.min(at + 1, last));
      else if (event.key === 'ArrowLeft') setIndex((at) => Math.max(at - 1, 0));
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [last]);

  async function finish() {
    if (finishing.current) return;
    finishing.current = true;
    const id = await addSheet();
    void navigate({ to: `/sheets/${id}`, search: { first: true } as never });
  }

  return (
    <OnboardingFrame
      step={3}
      width={tourWidth}
      onBack={() => void navigate({ to: currencyPath })}
      onSkip={() => void finish()}
      footer={
        <>
          <div className="mr-auto flex items-center gap-1.5" aria-hidden>
            {slides.map((_, k) => (
              <span
                key={k}
                data-current={k === index ? 'true' : undefined}
                className={cn(
                  'h-1.5 rounded-[3px] transition-[width] duration-200',
                  k === index ? 'w-[18px] bg-primary' : 'w-1.5 bg-input',
                )}
              />
            ))}
          </div>
          <Button
            variant="outline"
            className={cn(footerButtonClass, 'font-medium')}
            disabled={index === 0}
            onClick={() => setIndex((at) => Math.max(at - 1, 0))}
          >
            Back
          </Button>
          {index < last ? (
            <Button className={footerButtonClass} onClick={() => setIndex((at) => Math.min(at + 1, last))}>
              Next
            </Button>
          ) : (
            <Button className={footerButtonClass} onClick={() => void finish()}>
              Start using Vorlin
            </Button>
          )}
        </>
      }
    >
      <div
        key={index}
        data-slot="tour-stage"
        className="flex h-[330px] items-center justify-center rounded-2xl px-[60px] animate-in duration-200 fade-in-0"
        style={stageBackground}
      >
        <div
          className="w-full rounded-[14px] bg-background px-7 py-[22px] text-[17px] leading-[42px] text-foreground"
          style={cardShadow}
        >
          {slide.rows.map((row, k) => (
            <SlideRow key={k} row={row} />
          ))}
        </div>
      </div>
      <div className="flex flex-col items-center gap-2 text-center">
        <h1 className="text-[28px] leading-tight font-semibold tracking-[-0.02em]">{slide.title}</h1>
        <p className="max-w-[440px] text-[15px] text-muted-foreground">{slide.text}</p>
      </div>
    </OnboardingFrame>
  );
}
