/*
 * The plug-in interface of the Qelvar verifier suite, for plug-in authors.
 *
 * A plug-in is a shared library named "<name>.qmx" in the host program's
 * folder. It exports at least one of QelvarVerifierPlugIn and
 * QelvarVerifierPluginEx; hosts call the extended entry when both exist.
 * An entry answers only through its result (negative fail, 0 not
 * applicable, positive pass) and its two texts, and never lets an
 * exception or error leave it.
 */
#ifndef QMX_PLUGIN_H
#define QMX_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Plug-in text of the classic entry: a 256-byte buffer whose first byte
 * holds the length (0 to 255); the characters follow, no terminating zero
 * is required. */
#define QMX_TEXT_SIZE 256
#define QMX_TEXT_MAX 255
typedef unsigned char qmx_text[QMX_TEXT_SIZE];

/* Size of each text buffer that hosts give the extended entry. */
#define QMX_EX_BUFFER_SIZE 4096

/* Actions of PlugInConfigure. */
typedef enum TPlugInConfigureAction {
    pcaLoadSettings = 0,
    pcaShowDialog = 1,
    pcaReset = 2
} TPlugInConfigureAction;

/* Classic entry: symbology (low byte significant), data, description (in:
 * the host's previous text, out: the plug-in's), output (in and out),
 * display (low byte: non-zero shows the plug-in's window or result). */
typedef int (*TPluginFunc)(int symbology, const unsigned char *data, unsigned char *description,
                           unsigned char *output, int display);

/* Extended entry: the two buffers hold size bytes, zero-terminated texts in
 * and out; the plug-in writes at most size - 1 characters and a zero. */
typedef int (*TPluginFuncEx)(int symbology, const unsigned char *data, int size, char *description,
                             char *output, int display, int reserved1, int reserved2);

/* Settings entry: 0 done, -1 unknown action. settings_path is the settings
 * folder, the plug-in name and ".ini". */
typedef int (*TPlugInConfigureFunc)(int action, const char *settings_path, int reserved);

/* Marker of a plug-in that runs other plug-ins. */
typedef void (*TFanoutMarker)(void);

#define QMX_ENTRY_CLASSIC "QelvarVerifierPlugIn"
#define QMX_ENTRY_EXTENDED "QelvarVerifierPluginEx"
#define QMX_ENTRY_CONFIGURE "PlugInConfigure"
#define QMX_ENTRY_FANOUT "Fanout"

#ifdef __cplusplus
}
#endif

#endif /* QMX_PLUGIN_H */
