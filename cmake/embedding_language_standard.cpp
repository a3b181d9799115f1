// Compiled into every target that uses the Flutter embedding's headers (the
// engine's C API or the client wrapper): they build as C++17 and no later
// standard. Flutter's Windows app template compiles its runner and every
// plugin as C++17, and the client wrapper of the Flutter releases we ship
// with does not compile as C++20 with GCC 12 (its EncodableValue comparison
// depends on itself there). Raising the standard here would let C++20 code
// in that then cannot be built against the real wrapper.
static_assert(__cplusplus == 201703L,
              "users of the Flutter embedding compile as C++17, the standard "
              "of Flutter's Windows runner and plugins");
