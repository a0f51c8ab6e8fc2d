// Kept misformatted on purpose: the style check must reject this file.
export const   answer = {value : 42, "label":"forty-two"}
