/* A SANE backend for the tests that misbehaves the way real drivers do. SANE's dll backend
 * loads it as "faulty" from the folder the tests put on LD_LIBRARY_PATH. Each device is one
 * fault, named by its device name (listed with the "faulty:" of the dll backend before it):
 *   faulty:crash-read   sends part of a page, then crashes inside sane_read
 *   faulty:hang-read    sends part of a page, then never returns from sane_read
 *   faulty:hang-cancel  sends a whole page, then never returns from sane_cancel
 *   faulty:libusb:001:009  a flatbed that works, named as backends name a USB device
 * Pages are 32 x 32 pixels, 8-bit RGB. Listing the devices takes as many milliseconds as
 * VARUDO_FAULTY_LIST_DELAY_MS says (a network backend that searches the net does so). */
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define WIDTH 32
#define HEIGHT 32
#define PAGE_BYTES (WIDTH * HEIGHT * 3)

enum fault { crash_read, hang_read, hang_cancel, none };
#define DEVICES 4

static const SANE_Device devices[] = {
    {"crash-read", "Faulty", "crashing reader", "flatbed scanner"},
    {"hang-read", "Faulty", "hanging reader", "flatbed scanner"},
    {"hang-cancel", "Faulty", "hanging cancel", "flatbed scanner"},
    {"libusb:001:009", "Faulty", "USB flatbed", "flatbed scanner"},
};
static const SANE_Device* device_list[] = {&devices[0], &devices[1], &devices[2], &devices[3], NULL};

struct session {
    enum fault fault;
    int scanning;
    int sent;
};

static const SANE_Option_Descriptor count_option = {
    SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE,
    sizeof(SANE_Word),     SANE_CAP_SOFT_DETECT,   SANE_CONSTRAINT_NONE,  {NULL}};

static void hang(void) {
    for (;;) pause();
}

/* State that the backend frees in an exit handler of its own, as backends written in C++ do
 * with their static objects: a frontend that shuts SANE down only from an exit handler that
 * was registered before the backend was loaded reaches sane_exit after that, and crashes. */
static int* backend_state;

static void free_backend_state(void) {
    free(backend_state);
    backend_state = NULL;
}

SANE_Status sane_faulty_init(SANE_Int* version, SANE_Auth_Callback authorize) {
    (void)authorize;
    if (version) *version = SANE_VERSION_CODE(1, 0, 0);
    if (!backend_state) {
        static int handler_registered;
        backend_state = calloc(1, sizeof *backend_state);
        if (!backend_state) return SANE_STATUS_NO_MEM;
        if (!handler_registered) atexit(free_backend_state);
        handler_registered = 1;
    }
    return SANE_STATUS_GOOD;
}

void sane_faulty_exit(void) {
    if (!backend_state) raise(SIGSEGV);
    free_backend_state();
}

SANE_Status sane_faulty_get_devices(const SANE_Device*** list, SANE_Bool local_only) {
    (void)local_only;
    const char* delay = getenv("VARUDO_FAULTY_LIST_DELAY_MS");
    if (delay) usleep((useconds_t)atoi(delay) * 1000);
    *list = device_list;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_faulty_open(SANE_String_Const name, SANE_Handle* handle) {
    for (int i = 0; i < DEVICES; ++i) {
        if (strcmp(name, devices[i].name) != 0) continue;
        struct session* s = calloc(1, sizeof *s);
        if (!s) return SANE_STATUS_NO_MEM;
        s->fault = (enum fault)i;
        *handle = s;
        return SANE_STATUS_GOOD;
    }
    return SANE_STATUS_INVAL;
}

void sane_faulty_close(SANE_Handle handle) { free(handle); }

const SANE_Option_Descriptor* sane_faulty_get_option_descriptor(SANE_Handle handle, SANE_Int option) {
    (void)handle;
    return option == 0 ? &count_option : NULL;
}

SANE_Status sane_faulty_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                       SANE_Int* info) {
    (void)handle;
    if (info) *info = 0;
    if (option != 0 || action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
    *(SANE_Word*)value = 1;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_faulty_get_parameters(SANE_Handle handle, SANE_Parameters* p) {
    (void)handle;
    p->format = SANE_FRAME_RGB;
    p->last_frame = SANE_TRUE;
    p->bytes_per_line = WIDTH * 3;
    p->pixels_per_line = WIDTH;
    p->lines = HEIGHT;
    p->depth = 8;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_faulty_start(SANE_Handle handle) {
    struct session* s = handle;
    s->scanning = 1;
    s->sent = 0;
    return SANE_STATUS_GOOD;
}

SANE_Status sane_faulty_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length) {
    struct session* s = handle;
    *length = 0;
    if (!s->scanning) return SANE_STATUS_CANCELLED;
    if (s->sent >= PAGE_BYTES) return SANE_STATUS_EOF;
    if (s->sent >= PAGE_BYTES / 2) {
        if (s->fault == crash_read) raise(SIGSEGV);
        if (s->fault == hang_read) hang();
    }
    int n = PAGE_BYTES / 4;
    if (n > max_length) n = max_length;
    if (n > PAGE_BYTES - s->sent) n = PAGE_BYTES - s->sent;
    memset(data, 0x80, (size_t)n);
    s->sent += n;
    *length = n;
    return SANE_STATUS_GOOD;
}

void sane_faulty_cancel(SANE_Handle handle) {
    struct session* s = handle;
    if (s->fault == hang_cancel) hang();
    s->scanning = 0;
}

SANE_Status sane_faulty_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
    (void)handle;
    return non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
}

SANE_Status sane_faulty_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
    (void)handle;
    (void)fd;
    return SANE_STATUS_UNSUPPORTED;
}
