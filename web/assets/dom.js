// Small builders for the elements the theme page makes from code.

export function Element(tag, attributes = {}, text = '') {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  if (text) element.textContent = text;
  return element;
}

// A radio button inside its label, with an optional line of explanation.
export function RadioLabel(name, value, text, hint = '') {
  const label = Element('label');
  label.append(Element('input', { type: 'radio', name, value }), document.createTextNode(` ${text}`));
  if (hint) label.append(Element('small', {}, hint));
  return label;
}
