// The appliance's default login backgrounds: static files of the web root.
// The state init writes their names into index.json beside them; without it
// the page offers the names the state init is known to generate.

const kFolder = '/resources/images/default_login_background';
const kKnownNames = ['dawn.jpg', 'sea.jpg', 'forest.jpg'];
const kNamePattern = /^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/;

export function DefaultBackgroundUrl(name) {
  return `${kFolder}/${encodeURIComponent(name)}`;
}

// The names, each a plain file name (nothing that could leave the folder).
export async function LoadDefaultBackgrounds() {
  try {
    const response = await fetch(`${kFolder}/index.json`, { cache: 'no-store' });
    if (response.ok) {
      const names = await response.json();
      if (Array.isArray(names)) return names.filter((name) => kNamePattern.test(String(name)));
    }
  } catch {
    // No index: fall back to the known names.
  }
  return kKnownNames;
}
