#!/usr/bin/env bash
# install_test.sh <build-dir> <source-dir> <java> <javac>: installs the build
# into a temporary prefix, then builds and runs a C program there with
# pkg-config and with find_package(Zarn), and a Java program against the
# installed jar.  Nothing outside the temporary folder is touched.
set -euo pipefail
BUILD="$1"; SRC="$2"; JAVA="$3"; JAVAC="$4"
HERE="$SRC/tests/install"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
P="$TMP/prefix"

cmake --install "$BUILD" --prefix "$P" > "$TMP/install.log"
fail() { echo "FAIL: $*"; exit 1; }
for f in lib/libjzarn.so lib/libjzarn.so.1 lib/libjzarn.so.1.0.0 lib/libtrelk.so lib/libtrelk.so.1 \
         lib/libtrelk.so.1.0.0 include/zarn/zarn_cblas.h include/zarn/zarn_blas.h include/zarn/zarn_vor.h \
         include/zarn/zarn_serv.h share/java/zarn.jar lib/pkgconfig/zarn.pc lib/cmake/Zarn/ZarnConfig.cmake \
         lib/cmake/Zarn/ZarnConfigVersion.cmake bin/zarn-info; do
  [ -e "$P/$f" ] || fail "$f not installed"
done
[ -L "$P/lib/libjzarn.so" ] && [ -L "$P/lib/libjzarn.so.1" ] || fail "libjzarn.so and .so.1 are not links"
soname="$(readelf -d "$P/lib/libjzarn.so.1.0.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
[ "$soname" = libjzarn.so.1 ] || fail "SONAME of libjzarn is '$soname'"
soname="$(readelf -d "$P/lib/libtrelk.so.1.0.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
[ "$soname" = libtrelk.so.1 ] || fail "SONAME of libtrelk is '$soname'"
# The stand-in runtime is installed only on request.
[ ! -e "$P/lib/libtrelk_rt.so" ] || fail "the stand-in libtrelk_rt was installed without being asked for"
! grep -rq "$BUILD" "$P/lib/pkgconfig" "$P/lib/cmake" || fail "the package files name the build folder"

# The OpenMP runtime the build ships is installed beside the library and is
# the one the installed library and program load, without LD_LIBRARY_PATH.
if [ -e "$BUILD/lib/omp/libomp.so.5" ]; then
  [ -e "$P/lib/zarn/libomp.so.5" ] || fail "lib/zarn/libomp.so.5 not installed"
  for f in lib/libjzarn.so bin/zarn-info; do
    got="$(env -u LD_LIBRARY_PATH ldd "$P/$f" | sed -n 's/.*libomp.so.5 => \([^ ]*\).*/\1/p')"
    [ "$(realpath "$got")" = "$(realpath "$P/lib/zarn/libomp.so.5")" ] || fail "$f loads the OpenMP runtime '$got'"
  done
  ! readelf -d "$P/lib/libjzarn.so" | grep -q "$BUILD" || fail "the installed libjzarn's run path names the build folder"
fi

# C with pkg-config; the library is found through LD_LIBRARY_PATH, as after
# an install into a folder the loader does not search.
export PKG_CONFIG_PATH="$P/lib/pkgconfig"
cc -std=c99 -Wall -Werror -o "$TMP/use_pc" "$HERE/use_zarn.c" $(pkg-config --cflags --libs zarn) -lm
[ "$(pkg-config --modversion zarn)" = 1.0.0 ] || fail "pkg-config version $(pkg-config --modversion zarn)"
LD_LIBRARY_PATH="$P/lib" "$TMP/use_pc"

# C with find_package(Zarn) and the imported target Zarn::jzarn.
cmake -S "$HERE/cmake_user" -B "$TMP/cmake_user" -G Ninja -DCMAKE_PREFIX_PATH="$P" \
      -DUSE_ZARN_SOURCE="$HERE/use_zarn.c" > "$TMP/cmake_user.log" || { cat "$TMP/cmake_user.log"; fail "configure"; }
cmake --build "$TMP/cmake_user" > "$TMP/cmake_build.log" || { cat "$TMP/cmake_build.log"; fail "build"; }
"$TMP/cmake_user/use_zarn"

# Java against the installed jar, the library from -Djava.library.path.
mkdir "$TMP/java"
"$JAVAC" -d "$TMP/java" -cp "$P/share/java/zarn.jar" "$HERE/UseZarn.java"
"$JAVA" -Xcheck:jni -Djava.library.path="$P/lib" -cp "$P/share/java/zarn.jar:$TMP/java" UseZarn

# The installed report program runs from its own prefix.
"$P/bin/zarn-info" version > /dev/null || fail "installed zarn-info"
echo "install test OK"
