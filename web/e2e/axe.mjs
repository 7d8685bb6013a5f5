// Runs axe-core (from node_modules) in a page and reports what it finds, one readable line per
// failing element, so a failure names the rule, the element and how to fix it.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The WCAG 2.1 A and AA rule sets the page is held to. */
export const WCAG = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** Violations of impact "serious" or "critical" in the page as it stands, as text lines (empty
 *  when none); `disabled` names rules left out of the run. */
export async function seriousViolations(page, disabled = []) {
  // Evaluated rather than added as a script tag: the page's content security policy refuses inline scripts.
  if (!(await page.evaluate(() => !!window.axe))) await page.evaluate(axeSource);
  const found = await page.evaluate(async ({ tags, off }) => {
    const rules = Object.fromEntries(off.map((id) => [id, { enabled: false }]));
    const res = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, rules, resultTypes: ['violations'] });
    return res.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical').map((v) => ({
      id: v.id, impact: v.impact, help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.join(' '), html: n.html.slice(0, 160), why: n.failureSummary })),
    }));
  }, { tags: WCAG, off: disabled });
  return found.flatMap((v) => v.nodes.map((n) =>
    `${v.impact} ${v.id} (${v.help}) at ${n.target}: ${n.html}\n    ${n.why.replace(/\n/g, '\n    ')}`));
}
