// The share card's first PNG in this fresh window: rendered once, then decoded again.
return { probe: await settle(D.probeShareCard(ARGS.theme)) };
