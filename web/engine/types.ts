// The engine's records as the front end sees them. Everything the engine hands out is
// frozen plain data; "none" is `null`. Line text positions count UTF-16 code units, as
// JavaScript strings and the editor do.

export type UnitSystem = 'metric' | 'imperial';
export type UnitKind = 'distance' | 'length' | 'weight' | 'volume' | 'temperature';
export const unitKinds: readonly UnitKind[] = Object.freeze(['distance', 'length', 'weight', 'volume', 'temperature']);

/** One system for every kind, or one per kind. */
export type UnitsPreference = UnitSystem | Readonly<Record<UnitKind, UnitSystem>>;

/** The last groups with a no-break space; the name is written with an ordinary space. */
export type NumberFormat = '1,234.56' | '1.234,56' | '1 234,56';
export const numberFormats: readonly NumberFormat[] = Object.freeze(['1,234.56', '1.234,56', '1 234,56']);

/** Exchange rates as the server gives them: how many of each currency one `base` buys. */
export interface Rates {
  readonly base: string;
  readonly rates: Readonly<Record<string, number>>;
  readonly fetchedAt?: number;
}

/** A sheet's own rates: "AAA/BBB" → how many BBB one AAA is worth. */
export type CustomRates = Readonly<Record<string, number>>;

export interface EngineOptions {
  /** The default currency: what "$" means. */
  readonly currency: string;
  readonly units: UnitsPreference;
  readonly numberFormat: NumberFormat;
  readonly timeZone: string;
  /** Milliseconds since 1970-01-01 00:00 UTC. */
  readonly now: number;
  /** Compared by identity between evaluations: pass the same object while it holds. */
  readonly rates: Rates | null;
  /** The name "me" stands for. */
  readonly me: string | null;
}

export type LineKind = 'empty' | 'comment' | 'people' | 'settle' | 'value' | 'assignment' | 'text' | 'error';

export type AnswerType = 'date' | 'time' | 'number' | 'percent' | 'money' | 'quantity' | 'duration' | 'payments';

export type ErrorCode =
  | 'syntax'
  | 'unknown-name'
  | 'implicit-multiplication'
  | 'reserved-name'
  | 'incompatible'
  | 'domain'
  | 'no-value'
  | 'no-rates'
  | 'no-rate';

export type SpanType =
  | 'comment'
  | 'tag'
  | 'person'
  | 'label'
  | 'keyword'
  | 'currency'
  | 'variable'
  | 'unit'
  | 'zone'
  | 'number'
  | 'date'
  | 'function';

export interface Answer {
  readonly text: string;
  readonly value: string;
  readonly unit: string | null;
  readonly type: AnswerType;
}

export interface LineError {
  readonly code: ErrorCode;
  readonly message: string;
}

export interface Span {
  readonly from: number;
  readonly to: number;
  readonly type: SpanType;
}

export interface LineResult {
  readonly kind: LineKind;
  readonly answer: Answer | null;
  readonly error: LineError | null;
  readonly spans: readonly Span[];
  readonly name: string | null;
  readonly tags: readonly string[];
  readonly paidBy: string | null;
  readonly for: readonly string[] | null;
}

export interface TagTotal {
  readonly tag: string;
  readonly lines: readonly number[];
  readonly total: Answer | null;
  readonly error: LineError | null;
}

export interface PersonTotal {
  readonly name: string;
  readonly lines: readonly number[];
  readonly total: Answer | null;
  readonly error: LineError | null;
}

export interface SplitAmount {
  readonly amount: number;
  readonly text: string;
}

export interface PersonBalance {
  readonly name: string;
  readonly paid: SplitAmount;
  readonly share: SplitAmount;
  readonly balance: SplitAmount;
}

export interface Payment {
  readonly from: string;
  readonly to: string;
  readonly amount: SplitAmount;
}

export interface SplitSummary {
  readonly currency: string;
  readonly total: SplitAmount;
  readonly people: readonly PersonBalance[];
  readonly payments: readonly Payment[];
  readonly lines: readonly number[];
  readonly error: LineError | null;
}

export interface SheetResult {
  readonly lines: readonly LineResult[];
  readonly tags: readonly TagTotal[];
  readonly people: readonly PersonTotal[];
  readonly split: SplitSummary | null;
}

/** A sheet: its whole text, or its lines as they are. */
export type Sheet = string | readonly string[];

export interface Engine {
  /** Evaluates a sheet, carrying over what it can from this engine's previous call. */
  evaluate(sheet: Sheet, options: EngineOptions): SheetResult;
  /**
   * Frees this engine's part of the module now rather than at collection. A later
   * `evaluate` starts afresh, as a new engine would.
   */
  release(): void;
}

// ---------------------------------------------------------------- preferences

export type Appearance = 'system' | 'light' | 'dark';

export interface Preferences {
  readonly currency: string;
  readonly units: UnitsPreference;
  readonly numberFormat: NumberFormat;
  readonly appearance: Appearance;
  readonly accent: string | null;
  readonly theme: string | null;
  readonly notifySharedEdits: boolean;
  readonly sheetsView: unknown;
  readonly updatedAt: number;
}

/** What the device's locale says; each fact may be unknown. */
export interface LocaleFacts {
  readonly region?: string | null;
  readonly decimal?: string | null;
  readonly group?: string | null;
}

export interface UnitKindChoice {
  readonly kind: UnitKind;
  readonly label: string;
  readonly detail: string;
  readonly metric: string;
  readonly imperial: string;
}
