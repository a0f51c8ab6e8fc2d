// Whether this copy's Platform has an updater.
return { updates: "updates" in P, features: shell.features };
