# Reference fits for the weighing tests: reads "x y" lines and prints the parabola (highest power
# first), the load line (slope, intercept) and the median of y, one value per line.
import sys

import numpy

data = numpy.loadtxt(sys.argv[1], ndmin=2)
x, y = data[:, 0], data[:, 1]
for v in list(numpy.polyfit(x, y, 2)) + list(numpy.polyfit(x, y, 1)) + [numpy.median(y)]:
    print(repr(float(v)))
