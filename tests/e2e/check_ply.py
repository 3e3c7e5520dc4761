#!/usr/bin/python3
"""Reads a point-cloud PLY with meshio (Debian's python3-meshio, a reader this project did not
write) and checks it against the synthetic scene: the point count, and points of given pixels
against the field-of-view projection.

usage: check_ply.py FILE COUNT HALF_HFOV HALF_VFOV WIDTH HEIGHT X,Y,Z,R,G,B [X,Y,Z,R,G,B ...]
  COUNT: pixels of the frame with a depth; X,Y,Z: a pixel and its depth (mm); R,G,B its colour.
Prints one line per check; exits 1 on the first that fails."""
import math
import sys

import meshio
import numpy


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def main(argv):
    path, count = argv[1], int(argv[2])
    half_h, half_v = float(argv[3]), float(argv[4])
    width, height = int(argv[5]), int(argv[6])
    mesh = meshio.read(path, file_format="ply")
    points = mesh.points
    if points.shape != (count, 3):
        fail("%s holds %s points, the frame has %d pixels with depth" % (path, points.shape, count))
    print("ok: %d points" % count)
    # This meshio hands uchar properties back as signed bytes: read them as the unsigned bytes they are.
    colours = numpy.stack([mesh.point_data[c] for c in ("red", "green", "blue")], axis=1)
    colours = colours.astype(numpy.uint8).astype(int)
    for point in argv[7:]:
        x, y, z, r, g, b = (int(v) for v in point.split(","))
        # The projection OpenNI documents for a depth node with this field of view.
        want = numpy.array([(x / width - 0.5) * z * 2 * math.tan(half_h),
                            (0.5 - y / height) * z * 2 * math.tan(half_v), z])
        distances = numpy.linalg.norm(points - want, axis=1)
        nearest = int(numpy.argmin(distances))
        # Neighbouring pixels lie millimetres apart at these depths: 0.5 mm singles one out.
        if distances[nearest] > 0.5:
            fail("pixel (%d, %d) at %d mm: expected a point at %s, nearest is %s" %
                 (x, y, z, want.round(2).tolist(), points[nearest].round(2).tolist()))
        if colours[nearest].tolist() != [r, g, b]:
            fail("pixel (%d, %d): colour %s, expected %s" % (x, y, colours[nearest].tolist(), [r, g, b]))
        print("ok: pixel (%d, %d) at %s" % (x, y, points[nearest].round(2).tolist()))


if __name__ == "__main__":
    if len(sys.argv) < 8:
        print(__doc__)
        sys.exit(2)
    main(sys.argv)
