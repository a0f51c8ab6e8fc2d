import { control, installTestPlatform, startTestServer, type Control, type RunningServer } from './testing/harness.ts';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from './apiError.ts';
import { api, request, setToken } from './client.ts';
import { __test as device } from './device.ts';
import { errorMessage } from './errorMessages.ts';

const golden = '%7B%22platform%22%3A%22mac%22%2C%22appVersion%22%3A%220.1.14%22%2C%22deviceName%22%3A%22Mac%22%7D';
const registration = {
  service: 'apns' as const,
  token: 'ab12'.repeat(8),
  apnsTopic: 'app.vorlin',
  apnsEnv: 'production',
};

let server: RunningServer;
let ctl: Control;

beforeAll(async () => {
  server = await startTestServer();
  ctl = control(server);
  installTestPlatform(server.apiBase);
});
afterAll(async () => {
  await server.close();
});
beforeEach(async () => {
  await ctl.reset();
  setToken(null);
});
afterEach(() => {
  vi.restoreAllMocks();
});

async function failure(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected a failure');
}

describe('headers', () => {
  it('sends the device header always and the bearer token only while one is set', async () => {
    const { token } = await ctl.user('ann@example.com');
    await api.rates();
    setToken('');
    await api.rates();
    setToken(token);
    await api.rates();
    setToken(null);
    await api.rates();
    const log = await ctl.requests('/rates');
    expect(log.map((r) => r.headers['x-yuxo-device'])).toEqual([golden, golden, golden, golden]);
    expect(log.map((r) => r.headers.authorization)).toEqual([undefined, undefined, `Bearer ${token}`, undefined]);
  });

  it('sets the content type as each operation sends its body', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    const cases: Array<[() => Promise<unknown>, string, string | undefined, unknown]> = [
      [() => api.sendUnlockCode(), '/me/unlock-code', undefined, null],
      [() => api.trash('s1'), '/sheets/s1/trash', undefined, null],
      [() => api.join('code1234567'), '/links/code1234567/join', undefined, null],
      [() => api.signOut(), '/auth/sign-out', 'application/json', {}],
      [() => api.setSheetTags('s1', ['t1']), '/sheets/s1/tags', 'application/json', { tagIds: ['t1'] }],
      [
        () => api.setAvatar({ bytes: new Uint8Array([82, 73, 70, 70]), type: 'image/webp' }),
        '/me/avatar',
        'image/webp',
        { base64: 'UklGRg==' },
      ],
    ];
    for (const [run, path, type, body] of cases) {
      await run().catch(() => {});
      const [logged] = await ctl.requests(path);
      expect(logged, path).toBeDefined();
      expect(logged!.headers['content-type'], path).toBe(type);
      expect(logged!.body, path).toEqual(body);
    }
  });

  it('makes a device name with a lone surrogate well-formed', async () => {
    device.forget();
    installTestPlatform(server.apiBase, 'Ann\uD800');
    try {
      await api.rates();
      const [logged] = await ctl.requests('/rates');
      expect(JSON.parse(decodeURIComponent(logged!.headers['x-yuxo-device']!))).toEqual({
        platform: 'mac',
        appVersion: '0.1.14',
        deviceName: 'Ann\uFFFD',
      });
    } finally {
      device.forget();
      installTestPlatform(server.apiBase);
    }
  });
});

describe('answers', () => {
  const cases: Array<[string, Record<string, unknown>, unknown]> = [
    ['200 JSON', { status: 200, json: { a: 1 } }, { a: 1 }],
    ['200 empty', { status: 200, text: '' }, undefined],
    ['204 with a body', { status: 204, text: '{"a":1}' }, undefined],
    ['304', { status: 304 }, undefined],
  ];
  it.each(cases)('%s', async (_name, fault, value) => {
    await ctl.fault({ path: '/rates', ...fault });
    expect(await request('GET', '/rates')).toEqual(value);
  });

  const errors: Array<[string, Record<string, unknown>, number, string]> = [
    ['error.code', { status: 409, json: { error: { code: 'tag_exists', message: 'x' } } }, 409, 'tag_exists'],
    ['top-level code', { status: 400, json: { code: 'invalid_username' } }, 400, 'invalid_username'],
    ['empty 503', { status: 503, text: '' }, 503, 'http_503'],
    ['empty 401', { status: 401, text: '' }, 401, 'http_401'],
    ['JSON without a code', { status: 418, json: { message: 'teapot' } }, 418, 'http_418'],
  ];
  it.each(errors)('%s', async (_name, fault, status, code) => {
    await ctl.fault({ path: '/rates', ...fault });
    const error = await failure(request('GET', '/rates'));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, code, message: code, retryAfter: undefined });
  });

  it.each([
    ['an error page', 502],
    ['a success', 200],
  ])('a body that is not JSON on %s fails with the parse error', async (_name, status) => {
    await ctl.fault({ path: '/rates', status, text: '<html>Bad gateway</html>', contentType: 'text/html' });
    const error = await failure(request('GET', '/rates'));
    expect(error).toBeInstanceOf(SyntaxError);
    expect(errorMessage(error)).toBe('Can\u2019t reach Vorlin. Check your connection.');
  });

  it('a dropped connection is ApiError status 0, code network', async () => {
    await ctl.fault({ path: '/rates', drop: true });
    const error = await failure(request('GET', '/rates'));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 0, code: 'network', retryAfter: undefined });
  });

  it.each([
    ['120', 120],
    ['0', undefined],
    ['-5', undefined],
    ['soon', undefined],
    ['Wed, 21 Oct 2015 07:28:00 GMT', undefined],
    [undefined, undefined],
  ])('Retry-After %j gives %j', async (header, seconds) => {
    await ctl.fault({
      path: '/me/unlock-code',
      status: 429,
      json: { code: 'resend_too_soon' },
      ...(header === undefined ? {} : { retryAfter: header }),
    });
    const error = (await failure(api.sendUnlockCode())) as ApiError;
    expect(error.code).toBe('resend_too_soon');
    expect(error.retryAfter).toBe(seconds);
  });
});

describe('operations', () => {
  it('encodes only the username and the search text', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    await api.search('a b/c').catch(() => {});
    await api.usernameAvailable('a b/c').catch(() => {});
    await api.versionText('s 1', 'v/2').catch(() => {});
    const paths = (await ctl.requests()).map((r) => r.path);
    expect(paths).toContain('/search?q=a%20b%2Fc');
    expect(paths).toContain('/usernames/a%20b%2Fc');
    expect(
      paths.some(
        (path) =>
          path.startsWith('/sheets/s 1/versions/v/2/text') || path.startsWith('/sheets/s%201/versions/v/2/text'),
      ),
    ).toBe(true);
  });

  it('sends createSheet with the id alone, or with the age since creation', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    await api.createSheet('sheet-a', undefined, null, undefined);
    await api.createSheet('sheet-b', 'Trip', 'EUR', Date.now() - 60_000);
    await api.createSheet('sheet-c', undefined, undefined, Date.now() + 60_000);
    const bodies = (await ctl.requests('/sheets'))
      .filter((r) => r.method === 'POST')
      .map((r) => r.body as Record<string, unknown>);
    expect(bodies[0]).toEqual({ id: 'sheet-a' });
    expect(Object.keys(bodies[1]!)).toEqual(['id', 'title', 'currency', 'age']);
    expect(bodies[1]!.age).toBeGreaterThanOrEqual(60_000);
    expect(bodies[1]!.age).toBeLessThan(65_000);
    expect(bodies[2]).toEqual({ id: 'sheet-c', age: 0 });
    const listed = (await api.sheets()).sheets.map((s) => s.id);
    expect(listed.sort()).toEqual(['sheet-a', 'sheet-b', 'sheet-c']);
  });
});

describe('push registration memory', () => {
  async function pushBodies() {
    return (await ctl.requests('/push-token')).map((r) => r.body as Record<string, unknown>);
  }

  it('sends the registration with the time zone, and again only when needed', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
    await api.setPushToken(registration);
    let bodies = await pushBodies();
    expect(bodies).toHaveLength(1);
    expect(Object.keys(bodies[0]!)).toEqual(['service', 'token', 'apnsTopic', 'apnsEnv', 'timeZone']);
    expect(bodies[0]).toMatchObject({ ...registration, timeZone: zone });

    await api.pushTimeZoneMoved();
    expect(await pushBodies()).toHaveLength(1);

    // The zone moves: three calls at once send it once.
    const spy = vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions');
    spy.mockImplementation(() => ({ timeZone: 'Asia/Tokyo' }) as Intl.ResolvedDateTimeFormatOptions);
    await Promise.all([api.pushTimeZoneMoved(), api.pushTimeZoneMoved(), api.pushTimeZoneMoved()]);
    bodies = await pushBodies();
    expect(bodies).toHaveLength(2);
    expect(bodies[1]!.timeZone).toBe('Asia/Tokyo');
    await api.pushTimeZoneMoved();
    expect(await pushBodies()).toHaveLength(2);
  });

  it('leaves out an unknown time zone and sends again once one is known', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    const spy = vi.spyOn(Intl.DateTimeFormat.prototype, 'resolvedOptions');
    spy.mockImplementation(() => ({ timeZone: '' }) as Intl.ResolvedDateTimeFormatOptions);
    await api.setPushToken(registration);
    expect(Object.keys((await pushBodies())[0]!)).toEqual(['service', 'token', 'apnsTopic', 'apnsEnv']);
    spy.mockRestore();
    await api.pushTimeZoneMoved();
    expect(await pushBodies()).toHaveLength(2);
  });

  it('sends again after a failed send, and forgets the registration with the token', async () => {
    const { token } = await ctl.user('ann@example.com');
    setToken(token);
    await ctl.fault({ path: '/push-token', status: 503, text: '', times: 1 });
    await expect(api.setPushToken(registration)).rejects.toMatchObject({ status: 503 });
    await api.pushTimeZoneMoved();
    expect(await pushBodies()).toHaveLength(2);

    await ctl.fault({ path: '/push-token', status: 503, text: '', times: 1 });
    await expect(api.setPushToken(registration)).rejects.toBeInstanceOf(ApiError);
    setToken(null);
    setToken(token);
    await api.pushTimeZoneMoved();
    expect(await pushBodies()).toHaveLength(3);
  });
});
