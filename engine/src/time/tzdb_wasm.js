// Synchronous imports of the engine's WebAssembly build: the time-zone database through
// Intl.DateTimeFormat. No exception may leave these functions: the engine is compiled
// without exception support, and an invalid zone is an ordinary answer ("none").
mergeInto(LibraryManager.library, {
  // Emscripten writes this object out as a literal: its members start as null and are
  // made on first use.
  $vorlinTz: {
    formatters: null,  // Map: zone → Intl.DateTimeFormat, or null for no zone
    lowerNames: null,  // Map: lower-case name → Intl's spelling
    formatter: function (zone) {
      if (vorlinTz.formatters === null) vorlinTz.formatters = new Map();
      var f = vorlinTz.formatters.get(zone);
      if (f !== undefined) return f;
      try {
        f = new Intl.DateTimeFormat('en-US', {
          timeZone: zone, hourCycle: 'h23', era: 'short', year: 'numeric', month: 'numeric',
          day: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric'
        });
      } catch (e) {
        f = null;
      }
      vorlinTz.formatters.set(zone, f);
      return f;
    },
    // Intl resolves links to its own preferred names ("Asia/Kolkata" to "Asia/Calcutta")
    // and accepts any case, but never says how a link itself is spelled. A name Intl
    // knows but spells differently gets the usual IANA capitals back instead.
    spelling: function (name, resolved) {
      if (resolved.toLowerCase() === name.toLowerCase()) return resolved;
      if (vorlinTz.lowerNames === null) {
        vorlinTz.lowerNames = new Map();
        try {
          Intl.supportedValuesOf('timeZone').forEach(function (z) {
            vorlinTz.lowerNames.set(z.toLowerCase(), z);
          });
        } catch (e) {}
      }
      var listed = vorlinTz.lowerNames.get(name.toLowerCase());
      if (listed !== undefined) return listed;
      return name.split('/').map(function (part, i) {
        if (i === 0 && part.length <= 3 && part.toLowerCase() !== 'etc') return part.toUpperCase();
        return part.toLowerCase().replace(/(^|[_\-])([a-z])/g, function (m, sep, c) {
          return sep + c.toUpperCase();
        });
      }).join('/');
    }
  },

  vorlin_tz_find__deps: ['$vorlinTz'],
  vorlin_tz_find: function (namePtr, nameLength, out, capacity) {
    try {
      var name = UTF8ToString(namePtr, nameLength);
      var f = vorlinTz.formatter(name);
      if (f === null) return -1;
      var spelled = vorlinTz.spelling(name, f.resolvedOptions().timeZone);
      var n = lengthBytesUTF8(spelled);
      if (n + 1 > capacity) return -1;
      stringToUTF8(spelled, out, capacity);
      return n;
    } catch (e) {
      return -1;
    }
  },

  vorlin_tz_offset__deps: ['$vorlinTz'],
  vorlin_tz_offset: function (namePtr, nameLength, ms) {
    try {
      var f = vorlinTz.formatter(UTF8ToString(namePtr, nameLength));
      if (f === null) return NaN;
      // Two days inside Date's range, so that the local reading is a Date too.
      var t = Math.min(8.6399e15, Math.max(-8.6399e15, Math.floor(ms / 1000) * 1000));
      var parts = f.formatToParts(new Date(t));
      var v = {};
      for (var i = 0; i < parts.length; i++) v[parts[i].type] = parts[i].value;
      var year = Number(v.year);
      if (v.era === 'BC' || v.era === 'B') year = 1 - year;
      var hour = Number(v.hour) % 24;
      var local = new Date(0);
      local.setUTCFullYear(year, Number(v.month) - 1, Number(v.day));
      local.setUTCHours(hour, Number(v.minute), Number(v.second), 0);
      return (local.getTime() - t) / 1000;
    } catch (e) {
      return NaN;
    }
  }
});
