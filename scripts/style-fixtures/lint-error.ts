// Kept on purpose: the lint check must reject this file (an unused variable).
const unused = 1;
export const used = 2;
