// placeholder; the Trelk bridge lands with the libtrelk work
