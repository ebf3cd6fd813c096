// The notation page's time and query logic: plain functions of an alphaTab score and its tick lookup
// (bars as played, repeats written out). The page loads this as a script; Node tests require it.
//
// Times: the tab clock runs through the tab's tempo changes in played order, 960 ticks to a quarter.
// The application takes the play position in milliseconds and every other time in seconds.
var MelodrascoLogic = (function () {
  'use strict';

  const TICKS_PER_QUARTER = 960;
  const TICKS_PER_WHOLE = 4 * TICKS_PER_QUARTER;

  // Milliseconds of each played tick: one linear piece per tempo, from the lookup's tempo changes.
  function tabClock(lookup) {
    const segments = [];
    for (const played of lookup.masterBars) {
      for (const change of played.tempoChanges) {
        if (!segments.length || segments[segments.length - 1].bpm !== change.tempo)
          segments.push({ tick: change.tick, bpm: change.tempo, ms: 0 });
      }
    }
    if (!segments.length) segments.push({ tick: 0, bpm: 120, ms: 0 });
    segments[0].tick = Math.min(segments[0].tick, 0);
    for (let i = 1; i < segments.length; i++) {
      const before = segments[i - 1];
      segments[i].ms = before.ms + ((segments[i].tick - before.tick) * 60000) / (before.bpm * TICKS_PER_QUARTER);
    }

    function segmentAt(tick) {
      let low = 0;
      let high = segments.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (segments[middle].tick <= tick) low = middle;
        else high = middle - 1;
      }
      return segments[low];
    }

    return {
      tickToMs(tick) {
        const s = segmentAt(tick);
        return s.ms + ((tick - s.tick) * 60000) / (s.bpm * TICKS_PER_QUARTER);
      },
      tickToSeconds(tick) {
        return this.tickToMs(tick) / 1000;
      },
    };
  }

  // Every bar as played: {time, end, bar} in seconds, bar counted from 0.
  function playedBars(lookup, clock) {
    return lookup.masterBars.map((played) => ({
      time: clock.tickToSeconds(played.start),
      end: clock.tickToSeconds(played.end),
      bar: played.masterBar.index,
    }));
  }

  // The played bar at a time (seconds): the last that starts at or before it, or the first.
  function playedBarIndexAt(bars, seconds) {
    let low = 0;
    let high = bars.length - 1;
    if (high < 0) return -1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (bars[middle].time <= seconds) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // Named section markers at the first time their bar is played: {bar, name, time}.
  function sections(score, lookup, clock) {
    const result = [];
    for (const masterBar of score.masterBars) {
      const section = masterBar.section;
      if (!section) continue;
      const name = section.text || section.marker || '';
      if (!name) continue;
      const pass = lookup.masterBars.find((played) => played.masterBar.index === masterBar.index);
      if (!pass) continue;
      result.push({ bar: masterBar.index, name: String(name), time: clock.tickToSeconds(pass.start) });
    }
    return result;
  }

  // The beats of the time signature in every played bar, in seconds, ascending.
  function beatTimes(lookup, clock) {
    const result = [];
    for (const played of lookup.masterBars) {
      const denominator = played.masterBar.timeSignatureDenominator || 4;
      const step = TICKS_PER_WHOLE / denominator;
      for (let tick = played.start; tick < played.end; tick += step) result.push(clock.tickToSeconds(tick));
    }
    return result;
  }

  // Which part of the recording a track plays: "guitar", "bass", "drums", "keys", "vocals", or null for
  // instruments that match no separated stem. The name decides first, then a bass tuning, then the program.
  function partName(track) {
    if (track.isPercussion) return 'drums';
    const name = String(track.name || '').toLowerCase();
    if (/\bbass\b/.test(name)) return 'bass';
    if (/vocal|voice|\bvox\b|\bsing|choir/.test(name)) return 'vocals';
    if (/drum|percussion/.test(name)) return 'drums';
    if (/piano|\bkeys?\b|keyboard|organ|synth|rhodes|clav/.test(name)) return 'keys';
    if (/guitar|gtr/.test(name)) return 'guitar';
    const staff = track.staves && track.staves[0];
    if (staff && staff.isStringed && staff.tuning.length > 0 && staff.tuning.length <= 6 && Math.min(...staff.tuning) < 35)
      return 'bass';
    const program = track.playbackInfo ? track.playbackInfo.program : -1;
    if ((program >= 0 && program <= 7) || (program >= 16 && program <= 23)) return 'keys';
    if (program >= 24 && program <= 31) return 'guitar';
    if (program >= 32 && program <= 39) return 'bass';
    if (program >= 52 && program <= 54) return 'vocals';
    return null;
  }

  function soundsNewNote(beat) {
    if (beat.isRest || !beat.notes || beat.notes.length === 0) return false;
    return beat.notes.some((note) => !note.isTieDestination);
  }

  // Note onsets in seconds per part, every played pass, up to `limit` seconds; each list ascending, without repeats.
  function noteOnsets(score, lookup, clock, limit) {
    const parts = new Map();
    for (const track of score.tracks) {
      const part = partName(track);
      if (part) parts.set(track, part);
    }
    const ticks = {};
    for (const played of lookup.masterBars) {
      const barIndex = played.masterBar.index;
      for (const [track, part] of parts) {
        for (const staff of track.staves) {
          const bar = staff.bars[barIndex];
          if (!bar) continue;
          for (const voice of bar.voices) {
            for (const beat of voice.beats) {
              if (!soundsNewNote(beat)) continue;
              (ticks[part] || (ticks[part] = new Set())).add(played.start + beat.playbackStart);
            }
          }
        }
      }
    }
    const result = {};
    for (const [part, set] of Object.entries(ticks)) {
      const times = [...set].sort((a, b) => a - b).map((tick) => clock.tickToSeconds(tick)).filter((t) => t <= limit);
      if (times.length) result[part] = times;
    }
    return result;
  }

  // The played pass of a beat nearest to the play position (ms): {ms, bar}; null when its bar is never played.
  function nearestPass(lookup, clock, barIndex, tickInBar, positionMs) {
    let best = null;
    for (const played of lookup.masterBars) {
      if (played.masterBar.index !== barIndex) continue;
      const ms = clock.tickToMs(played.start + tickInBar);
      if (!best || Math.abs(ms - positionMs) < Math.abs(best.ms - positionMs)) best = { ms, bar: barIndex };
    }
    return best;
  }

  // The first and last bar of a drag from one bar to another, in either direction.
  function barRange(fromBar, toBar) {
    return { firstBar: Math.min(fromBar, toBar), lastBar: Math.max(fromBar, toBar) };
  }

  function textOf(bytes, start, length) {
    let text = '';
    for (let i = start; i < start + length && i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return text;
  }

  function containsText(bytes, text) {
    const first = text.charCodeAt(0);
    outer: for (let i = 0; i + text.length <= bytes.length; i++) {
      if (bytes[i] !== first) continue;
      for (let j = 1; j < text.length; j++) if (bytes[i + j] !== text.charCodeAt(j)) continue outer;
      return true;
    }
    return false;
  }

  // Whether bytes are a Guitar Pro file, by signature, before alphaTab sees them: Guitar Pro 3 to 5
  // ("FICHIER GUITAR PRO" after its length byte), 6 ("BCFZ"/"BCFS"), or 7 (a zip holding Content/score.gpif).
  function isGuitarPro(bytes) {
    const gp3to5 = 'FICHIER GUITAR PRO';
    if (bytes.length > gp3to5.length && bytes[0] >= gp3to5.length && textOf(bytes, 1, gp3to5.length) === gp3to5)
      return true;
    const head = textOf(bytes, 0, 4);
    if (head === 'BCFZ' || head === 'BCFS') return true;
    return head === 'PK\x03\x04' && containsText(bytes, 'Content/score.gpif');
  }

  // Standard Base64, padded, nothing outside the alphabet; null otherwise.
  function decodeBase64(text) {
    if (typeof text !== 'string' || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // A track as the "loaded" message lists it.
  function trackInfo(track) {
    const staff = track.staves[0];
    const info = {
      index: track.index,
      name: String(track.name || ''),
      isPercussion: !!track.isPercussion,
      tuning: staff && staff.isStringed ? Array.from(staff.tuning) : [],
      program: track.playbackInfo.program,
    };
    if (!info.name) delete info.name;
    return info;
  }

  function loadedMessage(score) {
    return {
      type: 'loaded',
      title: String(score.title || ''),
      album: String(score.album || ''),
      barCount: score.masterBars.length,
      tracks: score.tracks.map(trackInfo),
    };
  }

  // Track indices to draw: the valid ones in the order given, without repeats.
  function trackSelection(score, list) {
    if (!Array.isArray(list)) return [];
    const seen = new Set();
    for (const index of list)
      if (Number.isInteger(index) && index >= 0 && index < score.tracks.length) seen.add(index);
    return [...seen];
  }

  // The bar ranges of "setTricky": [[first, last], …] with whole numbers, first not after last.
  function barRanges(list) {
    if (!Array.isArray(list)) return [];
    return list
      .filter((r) => Array.isArray(r) && r.length === 2 && Number.isInteger(r[0]) && Number.isInteger(r[1]) && r[0] <= r[1])
      .map((r) => ({ firstBar: r[0], lastBar: r[1] }));
  }

  return {
    TICKS_PER_QUARTER,
    tabClock,
    playedBars,
    playedBarIndexAt,
    sections,
    beatTimes,
    partName,
    noteOnsets,
    nearestPass,
    barRange,
    isGuitarPro,
    decodeBase64,
    trackInfo,
    loadedMessage,
    trackSelection,
    barRanges,
  };
})();

if (typeof module !== 'undefined') module.exports = MelodrascoLogic;
