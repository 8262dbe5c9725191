// Preloaded into the viewer to play memory running out just where curses
// builds its table of capability names, which it does on its first lookup of
// a name: the table is never had.
extern "C" const void* _nc_get_table(bool /*termcap*/) {
  return nullptr;
}
