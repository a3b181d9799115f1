// The host builds as C++17 and no later standard: Flutter's Windows runner
// is C++17, and the client wrapper of the Flutter releases the host ships
// with fails as C++20 wherever an EncodableMap is compared. Raising the
// standard here would let C++20 code into the host that then cannot be
// built against the real wrapper.
static_assert(__cplusplus == 201703L,
              "the host compiles as C++17, the standard of Flutter's Windows "
              "runner and its client wrapper");
