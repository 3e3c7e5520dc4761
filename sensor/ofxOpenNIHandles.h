// OpenNI's opaque handles and frame records, declared as OpenNI's own headers declare them, so that
// the sensor's public headers need none of OpenNI's headers (only sensor/ sources include those,
// and a repeated declaration of the same type is allowed). Code above the sensor layer never uses
// them; it names streams with ofxOpenNIStream.
#pragma once

typedef struct XnContext XnContext;
typedef struct XnInternalNodeData* XnNodeHandle;
typedef struct XnEnumerationErrors XnEnumerationErrors;
typedef void* XnCallbackHandle;
struct XnDepthMetaData;
struct XnImageMetaData;
struct XnIRMetaData;
struct XnVector3D;
