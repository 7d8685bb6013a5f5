// First run in the real host: the welcome form alone, its tax hint, what sending it writes to
// books.json, and the user guide it lands on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { openApp, readyBooks, unbalancedEntries, waitForBooks } from './harness.mjs';

const shots = '/tmp/shots';
mkdirSync(shots, { recursive: true });

const text = (page, sel) => page.locator(sel).innerText();
const value = (page, k) => page.inputValue(`#setupForm [name="${k}"]`);

test('a new owner sets up the business and lands on the guide; the books hold what the form said', async () => {
  const app = await openApp();
  const { page, host } = app;
  try {
    assert.equal(await page.evaluate(() => document.body.classList.contains('setup')), true);
    assert.equal(await page.locator('#nav').isVisible(), false);
    assert.equal(await page.locator('#main h1').innerText(), "Welcome — let's set up your business");
    assert.equal(await page.locator('#setupForm').count(), 1);
    assert.match(await text(page, '#taxHint'), /Choose your state above/);
    await page.screenshot({ path: `${shots}/setup.png` });

    await page.selectOption('#setupForm [name=state]', 'CA');
    assert.deepEqual([await value(page, 'taxRate'), await value(page, 'taxName')], ['7.25', 'Sales tax']);
    await page.selectOption('#setupForm [name=state]', 'AZ');
    assert.deepEqual([await value(page, 'taxRate'), await value(page, 'taxName')], ['5.6', 'Transaction privilege tax']);
    // A typed rate is the owner's: a later state change renames the tax but keeps the rate.
    await page.fill('#setupForm [name=taxRate]', '8.6');
    await page.selectOption('#setupForm [name=state]', 'IL');
    assert.deepEqual([await value(page, 'taxRate'), await value(page, 'taxName')], ['8.6', 'Sales tax']);

    await page.fill('#setupForm [name=city]', 'Springfield');
    const hint = await text(page, '#taxHint');
    assert.match(hint, /Illinois state base rate is 6.25%\. .* your full rate in Springfield is usually higher\./);
    assert.match(await page.locator('#taxHint a').innerText(),
      /^Look up the exact rate for Springfield, IL with the Illinois Department of Revenue ↗$/);
    assert.equal(await page.locator('#taxHint a').getAttribute('target'), '_blank');

    // The form itself refuses to send without a business name.
    await page.click('#setupForm button[type=submit]');
    assert.equal(await page.evaluate(() => document.body.classList.contains('setup')), true);

    await page.fill('#setupForm [name=name]', '  Harbor Bikes ');
    await page.fill('#setupForm [name=street]', '12 Pier Rd');
    await page.fill('#setupForm [name=zip]', '62701');
    await page.click('label.chip:has-text("Mostly services")');
    await page.fill('#setupForm [name=openBal]', '2500');
    await page.fill('#setupForm [name=openDate]', '2026-03-02');
    await page.click('#setupForm button[type=submit]');

    await page.waitForFunction(() => document.querySelector('#main h1')?.textContent === 'User Guide');
    assert.equal(await text(page, '#toast'), 'You are set up. Here is your guide to the next steps.');
    assert.equal(await page.locator('#nav').isVisible(), true);
    await page.waitForFunction(() => document.querySelector('#savestat')?.textContent.includes('✓ Saved to this PC'));

    const books = await waitForBooks(host, (b) => b.setup === true);
    const c = books.company;
    assert.deepEqual([c.name, c.city, c.state, c.address, c.taxName, c.taxRate, c.invPrefix, c.terms],
      ['Harbor Bikes', 'Springfield', 'IL', '12 Pier Rd\nSpringfield, IL 62701', 'Sales tax', 8.6, 'INV-', 15]);
    assert.deepEqual(books.items.map((i) => i.name), ['Service — hourly', 'Service — fixed price', 'Monthly service plan']);
    assert.equal(books.accounts.find((a) => a.id === books.sys.tax).name, 'Sales Tax Payable');
    assert.equal(books.journal.length, 1);
    const [e] = books.journal;
    assert.deepEqual([e.date, e.memo, e.src.t], ['2026-03-02', 'Opening bank balance', 'je']);
    assert.deepEqual(e.lines, [{ a: books.sys.cash, d: 2500, c: 0 }, { a: books.sys.capital, d: 0, c: 2500 }]);
    assert.deepEqual(unbalancedEntries(books), []);

    await page.reload();
    await page.waitForFunction(() => document.querySelector('#main')?.childElementCount > 0);
    assert.equal(await page.evaluate(() => document.body.classList.contains('setup')), false);
    assert.equal(await page.locator('#setupForm').count(), 0);
  } finally {
    await app.close();
  }
});

test('the tax hint: no state tax in Alaska and Oregon, and nothing filled outside the United States', async () => {
  const app = await openApp();
  const { page, host } = app;
  try {
    const state = (code) => page.selectOption('#setupForm [name=state]', code);
    await state('AK');
    assert.match(await text(page, '#taxHint'),
      /^Alaska has no statewide sales tax, but many Alaska cities and boroughs charge a local one\./);
    assert.equal(await value(page, 'taxRate'), '0');
    await state('OR');
    assert.match(await text(page, '#taxHint'), /^Oregon has no statewide sales tax\.\n/);
    await state('XX');
    assert.equal(await text(page, '#taxHint'), 'Enter the name of your tax (for example VAT or GST) and its rate.');
    assert.equal(await page.locator('#taxHint a').count(), 0);

    await page.fill('#setupForm [name=taxName]', 'VAT');
    await page.fill('#setupForm [name=taxRate]', '20');
    await page.check('#setupForm [name=noTax]');
    assert.equal(await value(page, 'taxRate'), '0');
    assert.equal(await page.locator('#setupForm [name=taxRate]').isDisabled(), true);
    await page.uncheck('#setupForm [name=noTax]');
    assert.equal(await page.locator('#setupForm [name=taxRate]').isDisabled(), false);
    assert.equal(await value(page, 'taxRate'), '0');
    await page.check('#setupForm [name=noTax]');

    await page.fill('#setupForm [name=name]', 'Leeds Lamps');
    await page.fill('#setupForm [name=city]', 'Leeds');
    await page.fill('#setupForm [name=zip]', 'LS1 4AP');
    await page.click('#setupForm button[type=submit]');
    const books = await waitForBooks(host, (b) => b.setup === true);
    assert.deepEqual([books.company.address, books.company.state, books.company.taxRate, books.company.taxName],
      ['Leeds LS1 4AP', 'XX', 0, 'VAT']);
    assert.equal(books.accounts.find((a) => a.id === books.sys.tax).name, 'VAT Payable');
    assert.equal(books.journal.length, 0);
  } finally {
    await app.close();
  }
});

test('the guide: jump chips scroll to their section, printing gives only the guide', async () => {
  const books = await readyBooks();
  books.company.taxName = 'General excise tax';
  const app = await openApp({ books });
  const { page } = app;
  try {
    await page.click('#nav a[data-v=help]');
    await page.waitForFunction(() => document.querySelector('#main h1')?.textContent === 'User Guide');
    assert.equal(await page.locator('[data-act=supportSite]').count(), 0);
    assert.match(await text(page, '#g-items'), /Charge general excise tax by default/);
    await page.screenshot({ path: `${shots}/guide.png` });

    // "Switching" stands tenth among the chips, its section last but one in the guide: the view
    // scrolls the section to the top, or as far as it goes when the section is too near the end.
    const inSight = () => page.evaluate(() => {
      const h = document.querySelector('#g-import h2').getBoundingClientRect();
      return h.top >= 0 && h.bottom <= window.innerHeight;
    });
    assert.equal(await inSight(), false);
    await page.click('.chip[data-k=import]');
    await page.waitForFunction(() => {
      const m = document.getElementById('main');
      const atTop = Math.abs(document.getElementById('g-import').getBoundingClientRect().top - m.getBoundingClientRect().top) < 2;
      return m.scrollTop > 0 && (atTop || m.scrollTop + m.clientHeight >= m.scrollHeight - 1);
    });
    assert.equal(await inSight(), true);

    await page.evaluate(() => { window.print = () => {}; });
    await page.click('[data-act=helpPrint]');
    const printed = await page.evaluate(() => document.getElementById('printarea').innerHTML);
    assert.match(printed, /^<h1>Tillwright — User Guide<\/h1><div class="guide">/);
    assert.doesNotMatch(printed, /data-act|class="chip/);
    assert.match(printed, /Switching from another program/);
  } finally {
    await app.close();
  }
});

test('the look: fonts arrive from the host, long names end in an ellipsis, status badges, narrow windows, print', async () => {
  const books = await readyBooks();
  books.company.name = 'The Extremely Long Named Bicycle Repair and Coffee Company of Springfield';
  const app = await openApp({ books });
  const { page } = app;
  try {
    const faces = await page.evaluate(async () => {
      await Promise.all(['400 14px Inter', '500 14px Inter', '600 14px Inter', '700 14px Manrope', '800 14px Manrope']
        .map((f) => document.fonts.load(f)));
      return [...document.fonts].map((f) => `${f.family} ${f.weight} ${f.status}`).sort();
    });
    assert.deepEqual(faces, ['Inter 400 loaded', 'Inter 500 loaded', 'Inter 600 loaded',
      'Manrope 700 loaded', 'Manrope 800 loaded']);

    const brand = await page.evaluate(() => {
      const b = document.querySelector('#nav .bname');
      return { cut: b.scrollWidth > b.clientWidth, lines: Math.round(b.clientHeight / parseFloat(getComputedStyle(b).lineHeight)) };
    });
    assert.deepEqual(brand, { cut: true, lines: 1 });

    // Each status word colours its own badge; any other word stays neutral.
    const colours = await page.evaluate(() => {
      document.getElementById('main').insertAdjacentHTML('beforeend',
        ['Paid', 'Overdue', 'Partial', 'Void', 'Open', 'Draft'].map((w) => `<span class="badge ${w}">${w}</span>`).join('') +
        '<div class="kpis" id="k"><div class="kpi"></div><div class="kpi"></div><div class="kpi"></div><div class="kpi"></div></div>' +
        '<div class="two" id="t"><div></div><div></div></div>');
      return Object.fromEntries([...document.querySelectorAll('#main > .badge')].map((b) => [b.textContent, getComputedStyle(b).color]));
    });
    // Void's grey is darker than the first design's #888, which read at 3:1 on its #eee pill (AA asks 4.5:1).
    assert.deepEqual(colours, {
      Paid: 'rgb(27, 122, 75)', Overdue: 'rgb(180, 35, 47)', Partial: 'rgb(138, 90, 0)', Void: 'rgb(92, 92, 92)',
      Open: 'rgb(44, 74, 87)', Draft: 'rgb(44, 74, 87)',
    });
    const tops = (sel) => page.evaluate((s) => [...document.querySelectorAll(`${s} > *`)]
      .map((e) => Math.round(e.getBoundingClientRect().top)), sel);
    assert.equal(new Set(await tops('#k')).size, 1);
    await page.setViewportSize({ width: 1100, height: 880 });
    const k = await tops('#k');
    assert.ok(k[0] === k[1] && k[2] === k[3] && k[2] > k[0], 'KPI tiles two by two');
    const t = await tops('#t');
    assert.ok(t[1] > t[0], 'two columns become one');

    await page.evaluate(() => {
      document.getElementById('printarea').innerHTML = '<p>printed</p>';
      document.body.classList.add('printing');
    });
    await page.emulateMedia({ media: 'print' });
    assert.deepEqual(await page.evaluate(() => ['app', 'modal', 'toast', 'printarea']
      .map((id) => getComputedStyle(document.getElementById(id)).display)
      .concat(getComputedStyle(document.body).backgroundColor)),
    ['none', 'none', 'none', 'block', 'rgb(255, 255, 255)']);
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('printarea')).display), 'none');
  } finally {
    await app.close();
  }
});
