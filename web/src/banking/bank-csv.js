// Bank and card statements exported as CSV: column layouts ("profiles") recognised by their
// header row, signs, date order, pending rows.

/** The statement in a CSV text (see statement.js for the shape), read with `profile` when given,
 *  else with the layout guessed from the text. */
export function readCsvStatement(text, profile) {
  throw new Error('CSV statements cannot be read yet.');
}
