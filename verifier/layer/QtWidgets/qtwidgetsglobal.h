// Found before Qt's own header of this name by the verifier's rules library
// and its tests: every Qt Widgets header includes it first, so a rules unit
// that reaches for a window fails to build instead of quietly linking one.
#error "The verifier's rules units and their tests use no Qt Widgets: move the window part to the windows library"
