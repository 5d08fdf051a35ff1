# Sourced by scripts/check-install: tells where two Debian packages that should be one part,
# so that a build that is not reproducible says what to look at.

# Prints each archive member, each file (with its owner, mode and time) and each program that
# differs between the .deb files A and B; for a program, its build ID and the first strings
# found in one and not the other, where a path of a build tree shows.
deb_differences() {
  local a b dir file
  a=$(realpath "$1")
  b=$(realpath "$2")
  dir=$(mktemp -d "${TMPDIR:-/tmp}/zev-deb-differences-XXXXXX")
  mkdir "$dir/a" "$dir/b"
  (cd "$dir/a" && ar x "$a")
  (cd "$dir/b" && ar x "$b")
  for file in $( (ar t "$a" && ar t "$b") | sort -u); do
    cmp -s "$dir/a/$file" "$dir/b/$file" || echo "  archive member $file differs"
  done
  diff <(TZ=UTC dpkg-deb -c "$a") <(TZ=UTC dpkg-deb -c "$b") | sed -n 's/^[<>]/  listing &/p' ||
    true
  dpkg-deb -R "$a" "$dir/a/tree"
  dpkg-deb -R "$b" "$dir/b/tree"
  for file in $( (cd "$dir/a/tree" && find . -type f && cd "$dir/b/tree" && find . -type f) |
    sort -u); do
    if [ ! -f "$dir/a/tree/$file" ] || [ ! -f "$dir/b/tree/$file" ]; then
      echo "  ${file#./} is in one package only"
    elif ! cmp -s "$dir/a/tree/$file" "$dir/b/tree/$file"; then
      echo "  ${file#./} differs"
      if [ "$(head -c 4 "$dir/a/tree/$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
        readelf -n "$dir/a/tree/$file" | sed -n 's/^ *Build ID: /    build ID in the first:  /p'
        readelf -n "$dir/b/tree/$file" | sed -n 's/^ *Build ID: /    build ID in the second: /p'
        diff <(strings -a "$dir/a/tree/$file" | sort -u) <(strings -a "$dir/b/tree/$file" | sort -u) |
          grep '^[<>]' | head -10 | sed 's/^/    /' || true
      fi
    fi
  done
  rm -rf "$dir"
}
