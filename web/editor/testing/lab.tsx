// The editor lab: a test page, not a product screen. It runs the real pieces of an open sheet
// as the sheet page will: a test Platform, the REST client and cache, the live sheet, the
// engine options and evaluator, the editor with name completion and title keys, and the
// minimap, laid out as the sheet page lays them out (SheetPage.tsx). Served only by the lab
// rig's dev server (labRig.ts). Its address says what to open:
//
//   lab.html?sheet=ID&token=TOKEN&user=JSON[&role=viewer][&look=JSON][&retry=MS]
//       a live sheet of the server behind "/api", as the user the token belongs to
//   lab.html?[text=TEXT][&readOnly=1][&look=JSON][&people=JSON][&currency=EUR]
//       a sheet of this page alone, on a document of its own with no server
//
// `look` may hold minimap as well. Its state is on `window.__lab` for the tests.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { evaluateSheet } from '../../engine/engine.ts';
import { loadEngineModule } from '../../engine/module.ts';
import { setPlatform } from '../../platform/holder.ts';
import { openLiveSheet } from '../../sync/background/registry.ts';
import { setToken } from '../../sync/client.ts';
import { newSheetDoc, readCurrency, readRates, readUnits, sheetBody, type SheetDoc } from '../../sync/doc/sheetDoc.ts';
import { newPresenceStore, type PresenceStore } from '../../sync/live/presence.ts';
import { browserConnector } from '../../sync/live/testing/browserConnector.ts';
import { presenceUser, setPresence, type SheetSession } from '../../sync/sheetSession/sheetSession.ts';
import type { User } from '../../sync/types.ts';
import type { PersonColors } from '../answers.ts';
import { engineOptionsFrom } from '../engineOptions.ts';
import { defaultEditorLook, type EditorLook } from '../sheetEditor.ts';
import { useEngineOptions } from '../useEngineOptions.ts';
import { applyTestColours } from './colours.ts';
import type { EngineOptions, SheetResult } from '../../engine/types.ts';
import type { SheetEvaluator } from '../evaluator.ts';
import type { SheetEditor } from '../sheetEditor.ts';
import { SheetPage } from './SheetPage.tsx';

export interface LabState {
  editor: SheetEditor | null;
  evaluator: SheetEvaluator | null;
  latest: SheetResult | null;
  /** How many editors the page has made (a new document makes a new one). */
  editors: number;
  session: SheetSession | null;
  /** The document the editor edits now. */
  doc: SheetDoc | null;
  awareness: PresenceStore | null;
  /** The options the page evaluates with now. */
  getOptions: (() => EngineOptions) | null;
  role: string;
  refusals: string[];
  copied: string[];
  /** Time spent evaluating, in ms, since the page started. */
  engineTime: number;
  /** The one-shot evaluation, for comparing what the page draws. */
  evaluateSheet: typeof evaluateSheet;
}

const lab: LabState = {
  editor: null,
  evaluator: null,
  latest: null,
  editors: 0,
  session: null,
  doc: null,
  awareness: null,
  getOptions: null,
  role: 'editor',
  refusals: [],
  copied: [],
  engineTime: 0,
  evaluateSheet,
};
(window as unknown as { __lab: LabState }).__lab = lab;

const address = new URLSearchParams(location.search);
let token: string | null = address.get('token');

function onEditor(editor: SheetEditor | null, evaluator: SheetEvaluator | null): void {
  lab.editor = editor;
  lab.evaluator = evaluator;
  if (editor) lab.editors += 1;
}

function onResult(result: SheetResult): void {
  lab.latest = result;
}

function onEvaluated(ms: number): void {
  lab.engineTime += ms;
}

function json<T>(name: string, fallback: T): T {
  const value = address.get(name);
  return value ? ({ ...fallback, ...(JSON.parse(value) as object) } as T) : fallback;
}

/** The Platform of this page: HTTP by fetch, the live socket on the browser's WebSocket. */
function installPlatform(): void {
  setPlatform({
    name: 'linux',
    appVersion: '0.1.14',
    apiBase: '/api',
    mainWindow: true,
    send: (url: string, options: { method: string; headers: Record<string, string>; body?: BodyInit }) =>
      fetch(url, { method: options.method, headers: options.headers, body: options.body ?? null }),
    connect: browserConnector,
    deviceName: async () => 'Lab',
    token: {
      read: async () => token,
      save: async (value: string) => void (token = value),
      clear: async () => void (token = null),
    },
    push: { register: async () => {}, onToken: () => () => {} },
    copyText: async (text: string) => void lab.copied.push(text),
  });
  setToken(token);
}

interface Settings {
  currency: string | null;
  rates: Record<string, number>;
  units: ReturnType<typeof readUnits>;
}

function readSettings(doc: SheetDoc): Settings {
  return { currency: readCurrency(doc), rates: readRates(doc), units: readUnits(doc) };
}

/** The sheet's own settings, following the document. */
function useSettings(doc: SheetDoc | null): Settings {
  const [settings, setSettings] = useState<Settings>({ currency: null, rates: {}, units: null });
  const [seen, setSeen] = useState<SheetDoc | null>(null);
  if (doc !== seen) {
    setSeen(doc);
    if (doc) setSettings(readSettings(doc));
  }
  useEffect(() => {
    if (!doc) return;
    const read = () => {
      const next = readSettings(doc);
      setSettings((before) => (JSON.stringify(before) === JSON.stringify(next) ? before : next));
    };
    doc.on('update', read);
    return () => doc.off('update', read);
  }, [doc]);
  return settings;
}

function LiveLab({ sheetId, user, look }: { sheetId: string; user: User; look: EditorLook }) {
  const [doc, setDoc] = useState<SheetDoc | null>(null);
  const [role, setRole] = useState(address.get('role') ?? 'editor');
  const [session] = useState(() => {
    const opened = openLiveSheet(sheetId, user, {
      onRole: (next) => {
        lab.role = next;
        setRole(next);
      },
      onRefused: (reason) => lab.refusals.push(reason),
      // Tests wait for reconnections: "retry" sets a fixed delay in ms.
      ...(address.has('retry') ? { backoff: () => Number(address.get('retry')) } : {}),
      // A refused edit made the session start over on a fresh document: a new editor.
      onReload: (next) => {
        lab.doc = next.doc;
        lab.awareness = next.awareness;
        setDoc(next.doc);
      },
    });
    lab.session = opened;
    void opened.ready.then(() => {
      lab.doc = opened.doc;
      lab.awareness = opened.awareness;
      setDoc(opened.doc);
    });
    return opened;
  });
  const settings = useSettings(doc);
  const options = useEngineOptions(settings.currency, settings.rates, settings.units);
  useEffect(() => {
    lab.getOptions = options.get;
  }, [options.get]);
  if (!doc) return null;
  return (
    <SheetPage
      doc={doc}
      awareness={session.awareness}
      getOptions={options.get}
      version={options.version}
      readOnly={role === 'viewer'}
      look={look}
      onEditor={onEditor}
      onResult={onResult}
      onEvaluated={onEvaluated}
    />
  );
}

function LocalLab({ look }: { look: EditorLook }) {
  const [{ doc, awareness, getOptions }] = useState(() => {
    const made = newSheetDoc();
    sheetBody(made).insert(0, address.get('text') ?? '');
    const presence = newPresenceStore(made);
    setPresence(
      presence,
      presenceUser({ id: 'u-lab', name: 'Lab', username: 'lab', email: '', avatarUrl: null, avatarColor: '0' }),
    );
    const options = engineOptionsFrom({ currency: address.get('currency') ?? 'EUR' }, null, 'lab');
    lab.doc = made;
    lab.awareness = presence;
    lab.getOptions = () => options;
    return { doc: made, awareness: presence, getOptions: () => options };
  });
  return (
    <SheetPage
      doc={doc}
      awareness={awareness}
      getOptions={getOptions}
      version="local"
      readOnly={address.get('readOnly') === '1'}
      look={look}
      people={json<PersonColors>('people', {})}
      onEditor={onEditor}
      onResult={onResult}
      onEvaluated={onEvaluated}
    />
  );
}

async function start(): Promise<void> {
  applyTestColours(document.documentElement);
  installPlatform();
  await loadEngineModule();
  const look = json<EditorLook>('look', defaultEditorLook);
  const sheetId = address.get('sheet');
  const user = json<User | null>('user', null);
  const root = createRoot(document.getElementById('root') as HTMLElement);
  root.render(sheetId && user ? <LiveLab sheetId={sheetId} user={user} look={look} /> : <LocalLab look={look} />);
}

void start();
