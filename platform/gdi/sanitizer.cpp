// fontconfig parses its configuration once and keeps it for the life of the
// process; the leak checker of a sanitizer build would report that as a leak
// in every program that draws text.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
