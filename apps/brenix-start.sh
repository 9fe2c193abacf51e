#!/bin/sh
# brenix-start: runs brenix in the user's own folder, so that the accounts made at its first start
# are kept there whatever folder it was started from. The folder is made (mode 0700) and given the
# shipped label font on the first start; a font already there is never replaced. The build writes
# this file beside the programs with the project's version in place of its @-name.
set -eu

usage() {
    cat <<'USAGE'
Usage: brenix-start

Starts the Brenix shell (brenix) in your Brenix folder: $XDG_DATA_HOME/brenix, or
~/.local/share/brenix where XDG_DATA_HOME is not set. The folder is made, readable by
you alone, when it does not exist, and the shipped label font system2.qbf is copied
into it when it has none; a system2.qbf already there is left as it is. A folder that
is there is used only when it is yours, no link, and no one else can write in it. Your accounts
are kept there, in accounts.dat: to set a forgotten password, run
"cd ~/.local/share/brenix && brenix-passwd NAME".

Options:
  -h, --help   show this help and exit
  --version    show the version and exit

Exit status: that of brenix; 1 when the folder or the font cannot be set up,
2 for bad arguments.
USAGE
}

fail() {
    echo "brenix-start: $*" >&2
    exit 1
}

case $# in
0) ;;
*)
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    --version)
        echo "brenix-start @PROJECT_VERSION@"
        exit 0
        ;;
    *)
        echo "brenix-start: unknown argument: $1" >&2
        echo "Try 'brenix-start --help'." >&2
        exit 2
        ;;
    esac
    ;;
esac

# The programs and the font are found from where this script lies: beside it in a build folder,
# in ../share/brenix when installed.
self=$(readlink -f -- "$0") || fail "cannot find where brenix-start lies"
bin=${self%/*}
if [ -f "$bin/system2.qbf" ]; then
    font=$bin/system2.qbf
elif [ -f "$bin/../share/brenix/system2.qbf" ]; then
    font=$bin/../share/brenix/system2.qbf
else
    fail "the shipped font system2.qbf is in neither $bin nor $bin/../share/brenix"
fi
brenix=$bin/brenix
[ -x "$brenix" ] || fail "$brenix is missing"

# A relative XDG_DATA_HOME is to be ignored, like an empty one.
case ${XDG_DATA_HOME-} in
/*) data=$XDG_DATA_HOME ;;
*)
    case ${HOME-} in
    /*) data=$HOME/.local/share ;;
    *) fail "neither XDG_DATA_HOME nor HOME names a folder" ;;
    esac
    ;;
esac
home=$data/brenix

if [ ! -d "$home" ]; then
    mkdir -p -- "$data" || fail "cannot make $data"
    # Another start may make it at the same moment: that one is as good.
    mkdir -m 0700 -- "$home" 2>/dev/null || [ -d "$home" ] || fail "cannot make $home"
fi

# The folder holds the accounts that let people in, so only a folder of the user's own that no one
# else can write is trusted, as ssh trusts a key folder: anyone who could write there could plant an
# account, and a link could lead anywhere.
[ ! -L "$home" ] || fail "$home is a symbolic link, and your accounts are kept only in a folder of your own:
remove the link (rm $home) and start again, and a new folder is made"
[ -d "$home" ] || fail "$home is not a folder: move it away and start again"
[ -n "$(find "$home" -prune -user "$(id -u)")" ] || fail "$home belongs to another user: move it away and start again,
or have root give it to you (chown $(id -un) $home)"
[ -z "$(find "$home" -prune \( -perm -020 -o -perm -002 \))" ] || fail "others can write in $home and could
plant accounts there: take that from them (chmod go-w $home) and start again"

# The font goes in under a name of its own and is then linked to its real name, which fails where a
# system2.qbf has appeared meanwhile: one that is there is never overwritten.
if [ ! -e "$home/system2.qbf" ] && [ ! -L "$home/system2.qbf" ]; then
    temporary=$(mktemp -- "$home/.system2.qbf.XXXXXX") || fail "cannot write in $home"
    trap 'rm -f -- "$temporary"' EXIT
    cp -- "$font" "$temporary" || fail "cannot copy $font to $home"
    chmod 0644 -- "$temporary"
    if ! ln -- "$temporary" "$home/system2.qbf" 2>/dev/null; then
        # Where the file system has no hard links, a move that refuses to replace does the same.
        [ -e "$home/system2.qbf" ] || mv -n -- "$temporary" "$home/system2.qbf" ||
            fail "cannot put system2.qbf into $home"
    fi
    rm -f -- "$temporary"
    trap - EXIT
fi

cd -- "$home" || fail "cannot enter $home"
exec "$brenix"
