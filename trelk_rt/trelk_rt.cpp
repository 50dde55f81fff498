// placeholder; the stand-in runtime lands with the libtrelk work
