#pragma once

// A terminal sends some keys as several bytes: an arrow as ESC [ A, Delete as ESC [ 3 ~, F1 as
// ESC O P (or ESC [ [ A on the Linux console), a key with Alt as ESC and the key. Reading them
// byte by byte, the reader can tell whether the bytes so far end inside such a sequence, and so
// whether the rest of the key is still to come.
enum class KeyBytes {
    whole,        // the bytes so far end with a whole key
    afterEscape,  // ESC: the Escape key alone, or the start of a sequence
    afterControl, // ESC [
    inControl,    // ESC [ and parameters: until a final byte
    afterBracket, // ESC [ [: one more byte (the Linux console's F1 to F5)
    afterShift3,  // ESC O: one more byte
};

constexpr char escape = '\x1b';

constexpr KeyBytes keyBytesAfter(KeyBytes state, char byte) {
    switch (state) {
    case KeyBytes::whole:
        return byte == escape ? KeyBytes::afterEscape : KeyBytes::whole;
    case KeyBytes::afterEscape:
        switch (byte) {
        case '[':
            return KeyBytes::afterControl;
        case 'O':
            return KeyBytes::afterShift3;
        case escape: // Alt with a key that is a sequence itself
            return KeyBytes::afterEscape;
        default:
            return KeyBytes::whole;
        }
    case KeyBytes::afterControl:
        if (byte == '[') {
            return KeyBytes::afterBracket;
        }
        [[fallthrough]];
    case KeyBytes::inControl:
        // Parameters and intermediates (0x20 to 0x3f) go on; any other byte ends the sequence.
        return byte >= 0x20 && byte <= 0x3f ? KeyBytes::inControl : KeyBytes::whole;
    case KeyBytes::afterBracket:
    case KeyBytes::afterShift3:
        return KeyBytes::whole;
    }
    return KeyBytes::whole;
}
