// The application's colours, handed to the page before its first script as window.MELODRASCO_THEME
// (colour names to "#RRGGBB" or "#RRGGBBAA"). This is the page's first script: it turns them into CSS
// variables at once, so nothing is ever drawn in other colours.
var MelodrascoTheme = (function () {
  'use strict';

  const defaults = {
    ground: '#121316', surface: '#1A1C20', raised: '#24272D', ink: '#ECEDEF', muted: '#9A9FA8',
    tile: '#2E323A', mark: '#E8A33D', onMark: '#1A1204', accent: '#5BB0D9', tricky: '#EB4848',
  };

  // Only plain hex colours pass: a colour text goes into style sheets and settings, never anything else.
  function colour(text, fallback) {
    if (typeof text !== 'string') return fallback;
    const trimmed = text.trim();
    return /^#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(trimmed) ? trimmed : fallback;
  }

  function colours(given) {
    const table = given !== null && typeof given === 'object' ? given : {};
    const result = {};
    for (const name of Object.keys(defaults)) result[name] = colour(table[name], defaults[name]);
    return result;
  }

  // "rgba(…)" of a hex colour at a fraction of its own opacity, for the layers over the tab.
  function translucent(hex, alpha) {
    const digits = hex.slice(1);
    const channel = (i) => parseInt(digits.slice(i, i + 2), 16);
    const own = digits.length === 8 ? channel(6) / 255 : 1;
    return `rgba(${channel(0)}, ${channel(2)}, ${channel(4)}, ${+(own * alpha).toFixed(3)})`;
  }

  const theme = { colour, colours, translucent };
  if (typeof document !== 'undefined') {
    const current = colours(typeof window !== 'undefined' ? window.MELODRASCO_THEME : undefined);
    theme.current = current;
    const style = document.documentElement.style;
    for (const [name, value] of Object.entries(current)) style.setProperty('--' + name, value);
    style.setProperty('--selection-fill', translucent(current.accent, 0.24));
    style.setProperty('--selection-edge', translucent(current.accent, 0.6));
    style.setProperty('--tricky-fill', translucent(current.tricky, 0.16));
    style.setProperty('--cursor-bar', translucent(current.mark, 0.1));
  }
  return theme;
})();

if (typeof module !== 'undefined') module.exports = MelodrascoTheme;
