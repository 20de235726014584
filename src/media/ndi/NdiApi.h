/*
 * Declares by hand the structs and function types through which the program talks to the NDI
 * library. NdiRuntime fills pointers of these types from the loaded library, and the finder and
 * receiver call through them. Nothing compares them with the library at build or load time, so
 * field order, field types and signatures must stay as the library has them.
 */
#pragma once
// The part of the NDI runtime's published C interface this program calls.
// The runtime is loaded at run time (NdiRuntime), never linked.

#include <cstdint>

extern "C" {

struct NDIlib_source_t {
    const char* p_ndi_name;
    const char* p_url_address;
};

struct NDIlib_find_create_t {
    bool show_local_sources;
    const char* p_groups;
    const char* p_extra_ips;
};

struct NDIlib_recv_create_v3_t {
    NDIlib_source_t source_to_connect_to;
    int color_format;      // 0: BGRX or BGRA
    int bandwidth;         // 100: highest
    bool allow_video_fields;
    const char* p_ndi_recv_name;
};

// Serves both ways: a capture fills it in for a receiver, and the send function reads it. After a
// capture, p_data belongs to the library until the frame is passed to the free function.
struct NDIlib_video_frame_v2_t {
    int xres;
    int yres;
    uint32_t FourCC;
    int frame_rate_N;
    int frame_rate_D;
    float picture_aspect_ratio;
    int frame_format_type;
    int64_t timecode;
    uint8_t* p_data;
    int line_stride_in_bytes;
    const char* p_metadata;
    int64_t timestamp;
};

struct NDIlib_send_create_t {
    const char* p_ndi_name;
    const char* p_groups;
    bool clock_video;
    bool clock_audio;
};

using NDIlib_find_instance_t = void*;
using NDIlib_recv_instance_t = void*;
using NDIlib_send_instance_t = void*;

// What a capture returns; NdiReceiver takes anything but video as no picture and waits again.
enum { NDIlib_frame_type_none = 0, NDIlib_frame_type_video = 1 };

using NdiInitializeFn = bool (*)();
using NdiFindCreateFn = NDIlib_find_instance_t (*)(const NDIlib_find_create_t*);
using NdiFindSourcesFn = const NDIlib_source_t* (*)(NDIlib_find_instance_t, uint32_t*);
using NdiFindDestroyFn = void (*)(NDIlib_find_instance_t);
using NdiRecvCreateFn = NDIlib_recv_instance_t (*)(const NDIlib_recv_create_v3_t*);
using NdiRecvCaptureFn = int (*)(NDIlib_recv_instance_t, NDIlib_video_frame_v2_t*, void*, void*, uint32_t);
using NdiRecvFreeVideoFn = void (*)(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*);
using NdiRecvDestroyFn = void (*)(NDIlib_recv_instance_t);
using NdiSendCreateFn = NDIlib_send_instance_t (*)(const NDIlib_send_create_t*);
using NdiSendVideoFn = void (*)(NDIlib_send_instance_t, const NDIlib_video_frame_v2_t*);
using NdiSendConnectionsFn = int (*)(NDIlib_send_instance_t, uint32_t);
using NdiSendDestroyFn = void (*)(NDIlib_send_instance_t);

}  // extern "C"
