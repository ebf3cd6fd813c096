// Runs in the application's script world of every page of the tab browser, once the document has
// loaded. On a tab's page it looks for the site's download control, scrolls it into view and tells the
// app whether it found it: window.webkit.messageHandlers.ugassist.postMessage({found: Bool}).
(function () {
    'use strict';
    if (window.top !== window) return;
    // Tab pages live under /tab/; search and account pages have no download control.
    if (!/^\/tab\//.test(location.pathname)) return;

    const tries = 8;
    const pause = 250;

    function isShown(element) {
        return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
    }

    function label(element) {
        return ((element.getAttribute('aria-label') || '') + ' ' + (element.textContent || '')).trim();
    }

    function downloadControl() {
        const candidates = document.querySelectorAll('button, a, [role="button"]');
        for (const element of candidates)
            if (/^download\b/i.test(label(element)) && isShown(element)) return element;
        return null;
    }

    function report(found) {
        const handlers = window.webkit && window.webkit.messageHandlers;
        if (handlers && handlers.ugassist) handlers.ugassist.postMessage({ found: found });
    }

    // The site draws its page after the document has loaded: look again a few times.
    function look(left) {
        const control = downloadControl();
        if (control) {
            control.scrollIntoView({ block: 'center', behavior: 'smooth' });
            report(true);
        } else if (left > 1) {
            setTimeout(function () { look(left - 1); }, pause);
        } else {
            report(false);
        }
    }

    look(tries);
})();
