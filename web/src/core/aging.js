// The aging columns that the receivable and payable agings and the customer statements share, so
// a document falls in the same column wherever it is shown.

/** The column names, from not yet past due to longest overdue. */
export const AGE_BUCKETS = ['Current', '1–30', '31–60', '61–90', 'Over 90'];

/** Column index of a document that was due `age` days before the as-of day (0 or less: not yet
 *  past due, so Current). */
export const ageBucket = (age) => (age <= 0 ? 0 : age <= 30 ? 1 : age <= 60 ? 2 : age <= 90 ? 3 : 4);
