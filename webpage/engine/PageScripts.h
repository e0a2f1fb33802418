#pragma once

// The scripts that the web engine runs in a page to measure it and to draw it whole, band by band.

#include <QString>
#include <QWebEngineScript>

namespace PageScripts {

// Our scripts run in a world of their own: the page's scripts cannot see or replace what they use.
constexpr quint32 World = QWebEngineScript::ApplicationWorld;

// The sizes the capture rule needs. A frame of another origin throws, which ends the loop there.
const QString Measure = QStringLiteral(R"((function () {
    var d = document, b = d.body, e = d.documentElement;
    function size(x) { return x ? [x.scrollWidth, x.scrollHeight] : [0, 0]; }
    var frames = [];
    try {
        for (var i = 0; i < window.frames.length; i++)
            frames.push(size(window.frames[i].document.documentElement));
    } catch (refused) { }
    var probe = d.createElement('div');
    probe.style.cssText = 'position:absolute;top:-200px;left:0;width:100px;height:100px;overflow:scroll';
    (b || e).appendChild(probe);
    var bar = probe.offsetWidth - probe.clientWidth;
    probe.remove();
    return JSON.stringify({ body: b ? size(b) : null, element: size(e), frames: frames, bar: bar });
})())");

// Lays the page out as at the top, with nothing animated. The root element's transform then moves the
// page up band by band: unlike scrolling, it makes the root the containing block of fixed elements, so
// fixed and sticky headers stay at the top of the page instead of repeating on every band, and the page
// sees no scrolling. A one-pixel marker below each band tells which band a drawn frame shows.
const QString Prepare = QStringLiteral(R"((function () {
    var e = document.documentElement;
    window.lumetraSaved = { style: e.getAttribute('style'), x: window.scrollX, y: window.scrollY };
    e.style.setProperty('scroll-behavior', 'auto', 'important');
    e.style.setProperty('transition', 'none', 'important');
    var m = document.createElement('div');
    m.style.cssText = 'position:absolute;left:0;width:4px;height:1px;margin:0;padding:0;border:0;'
        + 'z-index:2147483647;pointer-events:none';
    e.appendChild(m);
    window.lumetraMarker = m;
    return true;
})())");

// %1 the band's first page row, %2 the marker's row, %3 and %4 the marker's two colours.
const QString Band = QStringLiteral(R"((function () {
    var e = document.documentElement, m = window.lumetraMarker;
    window.scrollTo({ left: 0, top: 0, behavior: 'instant' });
    e.style.setProperty('transform', 'translateY(-%1px)', 'important');
    m.style.top = '%2px';
    m.style.background = '%3';
    m.style.boxShadow = '4px 0 0 %4';
    return true;
})())");

const QString Restore = QStringLiteral(R"((function () {
    var e = document.documentElement, s = window.lumetraSaved;
    if (window.lumetraMarker)
        window.lumetraMarker.remove();
    window.lumetraMarker = null;
    window.lumetraSaved = null;
    if (!s)
        return true;
    if (s.style === null)
        e.removeAttribute('style');
    else
        e.setAttribute('style', s.style);
    window.scrollTo({ left: s.x, top: s.y, behavior: 'instant' });
    return true;
})())");

} // namespace PageScripts
