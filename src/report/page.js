// The filter box of the page. Names are lowercased once, and the filter runs at most once a
// frame. A group left with no match is hidden whole, and its entries are brought up to date only
// once it shows again: a large application has a hundred thousand entries. An off-screen group
// is sized by its matches meanwhile.
(() => {
    const d = document;
    const box = d.getElementById('q');
    const count = d.getElementById('n');
    const dead_only = d.getElementById('v');
    const entries = [...d.querySelectorAll('.g > div, .u > li')];
    const names = entries.map(e => e.firstChild.textContent.toLowerCase());
    const dead = entries.map(e => e.classList.contains('d'));
    const groups = [];
    const group_of = entries.map(e => {
        const g = e.parentNode;
        if (groups[groups.length - 1] !== g)
            groups.push(g);
        return groups.length - 1;
    });
    const hide = new Uint8Array(entries.length);      // what the filter asks
    const hidden = new Uint8Array(entries.length);    // what the entry shows
    const group_hidden = new Uint8Array(groups.length);
    const matches = new Int32Array(groups.length);
    const group_size = groups.map(() => -1);          // the size last set, -1 for none
    let waiting = false;

    function filter() {
        waiting = false;
        const text = box.value.toLowerCase();
        const only = dead_only.checked;
        let shown = 0;
        matches.fill(0);
        for (let i = 0; i < entries.length; i++) {
            const h = (text !== '' && !names[i].includes(text)) || (only && !dead[i]) ? 1 : 0;
            hide[i] = h;
            if (!h) {
                shown++;
                matches[group_of[i]]++;
            }
        }
        for (let j = 0; j < groups.length; j++) {
            const h = matches[j] ? 0 : 1;
            if (h !== group_hidden[j]) {
                group_hidden[j] = h;
                groups[j].hidden = h === 1;
            }
            const size = (text || only) && matches[j] ? matches[j] : -1;
            if (size !== group_size[j]) {
                group_size[j] = size;
                groups[j].style.containIntrinsicSize = size < 0 ? '' : size * 4.5 + 'em';
            }
        }
        for (let i = 0; i < entries.length; i++) {
            if (hide[i] !== hidden[i] && !group_hidden[group_of[i]]) {
                hidden[i] = hide[i];
                entries[i].hidden = hide[i] === 1;
            }
        }
        count.textContent = text || only ? shown + ' of ' + entries.length + ' entries' : '';
    }

    const schedule = () => {
        if (!waiting) {
            waiting = true;
            requestAnimationFrame(filter);
        }
    };
    box.addEventListener('input', schedule);
    dead_only.addEventListener('change', schedule);
    // A link to an entry the filter hides clears the filter, so the link still leads there.
    d.addEventListener('click', e => {
        const a = e.target.closest('a[href^="#"]');
        if (!a || !(box.value || dead_only.checked))
            return;
        const target = d.getElementById(a.hash.slice(1));
        if (target && target.closest('[hidden]')) {
            box.value = '';
            dead_only.checked = false;
            filter();
        }
    });
    d.addEventListener('keydown', e => {
        if (e.key === '/' && d.activeElement !== box) {
            e.preventDefault();
            box.focus();
        }
    });
    d.getElementById('b').hidden = false;
    if (box.value || dead_only.checked)
        filter();
    // A page opened at an entry was scrolled before the entries above it were laid out, and
    // the filter bar shown since covers the top: scroll to the entry again once they are.
    const opened_at = location.hash && d.getElementById(location.hash.slice(1));
    if (opened_at)
        requestAnimationFrame(() => opened_at.scrollIntoView());
})();
