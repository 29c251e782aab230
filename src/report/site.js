// The line an address leads to is highlighted, whether the address names the line (#L12) or
// a place on it, and kept so as the address changes. Without the script, the line an address
// names is still the target the style sheet highlights.
(() => {
    let lit = null;
    function show() {
        if (lit)
            lit.classList.remove('t');
        lit = null;
        const id = location.hash.slice(1);
        const at = id && document.getElementById(id);
        if (!at)
            return;
        lit = at.closest('main > p');
        if (lit)
            lit.classList.add('t');
    }
    addEventListener('hashchange', show);
    show();
})();
