#!/bin/sh
# Synthesises the demo game's sounds into OUT_DIR:
#   OUT_DIR/sound/*.wav  short effects (16-bit mono, 22050 Hz)
#   OUT_DIR/music/*.ogg  looping music (Ogg Vorbis, mono, 22050 Hz)
# Everything is made here from tones and noise with sox and oggenc; nothing
# is downloaded. Takes a couple of seconds.
#
# Usage: make_sounds.sh OUT_DIR
set -eu

if [ $# -ne 1 ]; then
  echo "usage: make_sounds.sh OUT_DIR" >&2
  exit 2
fi
out=$1

for tool in sox oggenc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make_sounds.sh: '$tool' is missing: install the Debian packages sox and vorbis-tools (scripts/install-deps)" >&2
    exit 1
  fi
done

mkdir -p "$out/sound" "$out/music"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# Effect: sox synth arguments, then the effects chain.
fx() {
  name=$1
  shift
  sox -q -n -r 22050 -b 16 -c 1 "$out/sound/$name.wav" "$@"
}

fx swap      synth 0.06 square 660:880 fade 0 0.06 0.03 gain -12
fx land      synth 0.09 sine 140:70 fade 0 0.09 0.06 gain -6
fx clear     synth 0.25 sine 880:1760 fade 0 0.25 0.15 gain -9
fx countdown synth 0.15 sine 440 fade 0 0.15 0.05 gain -8
fx move      synth 0.03 square 1200 fade 0 0.03 0.01 gain -18
fx select    synth 0.08 square 880:1320 fade 0 0.08 0.03 gain -14
fx out       synth 0.6 sawtooth 300:60 fade 0 0.6 0.3 gain -12

# Effect made of notes one after the other: arpeggio NAME SECONDS FREQUENCIES...
arpeggio() {
  name=$1
  step=$2
  shift 2
  parts=""
  i=0
  for f in "$@"; do
    i=$((i + 1))
    note "$tmp/$name-$i.wav" "$step" "$f" square -16
    parts="$parts $tmp/$name-$i.wav"
  done
  # shellcheck disable=SC2086
  sox -q $parts "$out/sound/$name.wav"
}

# Music: a bar is four notes of a bass line under an arpeggio; the loops
# repeat a few bars.
note() {  # note FILE SECONDS FREQUENCY WAVE GAIN
  sox -q -n -r 22050 -b 16 -c 1 "$1" synth "$2" "$4" "$3" fade 0.005 "$2" 0.04 gain "$5"
}

loop() {  # loop NAME SECONDS_PER_NOTE FREQUENCIES...
  name=$1
  step=$2
  shift 2
  parts=""
  i=0
  for f in "$@"; do
    i=$((i + 1))
    note "$tmp/$name-$i-hi.wav" "$step" "$f" triangle -16
    note "$tmp/$name-$i-lo.wav" "$step" "$(awk "BEGIN { print $f / 4 }")" sine -14
    sox -q -m "$tmp/$name-$i-hi.wav" "$tmp/$name-$i-lo.wav" "$tmp/$name-$i.wav"
    parts="$parts $tmp/$name-$i.wav"
  done
  # shellcheck disable=SC2086
  sox -q $parts "$tmp/$name.wav"
  oggenc -Q -q 2 -o "$out/music/$name.ogg" "$tmp/$name.wav"
}

arpeggio chain 0.07 523 659 784 1047
arpeggio win 0.14 523 659 784 1047 1319

# Menu: calm, A minor and F major arpeggios.
loop menu 0.3 440 523 659 523 349 440 523 440 392 494 587 494 330 415 494 415
# Round: quicker, C major and G major.
loop round 0.16 523 659 784 659 523 659 784 1047 392 494 587 494 392 494 587 784 \
               440 523 659 523 440 523 659 880 349 440 523 440 392 494 587 494
