# bash completion for keylist and setmark (installed under both names in
# bash-completion's completions folder, which loads it on first use).
#
# The options are the ones the program's own --help names, read each time,
# so the completion never offers what the installed program does not have.
# Patterns complete as file names: index files for keylist, any file for
# setmark; setmark's attribute texts complete after + and -.

# The options named by the --help of program $1, one per line: every word
# of the text that is an option (-x, --word, --word=) once its brackets,
# parentheses and trailing punctuation are taken off, alternatives split at
# "|"; and a DOS switch such as /P.
_dosutils_options()
{
    local program=$1 text word alternative
    local -a words alternatives
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    text=$(LC_ALL=C command "$program" --help 2>/dev/null </dev/null) || return
    read -r -d '' -a words <<<"${text//$'\r'/}"
    for word in "${words[@]}"; do
        while [[ $word == [\[\(]* ]]; do word=${word:1}; done
        while [[ $word == *[\]\),.\;:] ]]; do word=${word%?}; done
        IFS='|' read -r -a alternatives <<<"$word"
        for alternative in "${alternatives[@]}"; do
            case $alternative in
                --[[:alnum:]]*=*) printf '%s\n' "${alternative%%=*}=" ;;
                --[[:alnum:]]*) printf '%s\n' "$alternative" ;;
                -[[:alnum:]] | /[[:alpha:]]) printf '%s\n' "$alternative" ;;
            esac
        done
    done
    # Accepted whatever the help says of them.
    printf '%s\n' --help --version
}

_dosutils()
{
    local cur prev words cword
    # A DOS pattern's drive colon is part of the word.
    _init_completion -n : || return

    local i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then
            _dosutils_files "${words[0]##*/}"
            return
        fi
    done

    local -a offers
    case $cur in
        -* | /*)
            mapfile -t offers < <({
                _dosutils_options "${words[0]}"
                # setmark's attribute texts that clear.
                [[ ${words[0]##*/} == setmark ]] && printf '%s\n' -A -H -R -S
            } | sort -u)
            mapfile -t COMPREPLY < <(compgen -W "${offers[*]}" -- "$cur")
            [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
            # A slash also starts a host path.
            [[ $cur == /* ]] && _dosutils_files "${words[0]##*/}"
            ;;
        +*)
            if [[ ${words[0]##*/} == setmark ]]; then
                mapfile -t COMPREPLY < <(compgen -W "+A +H +R +S" -- "$cur")
            fi
            ;;
        *)
            _dosutils_files "${words[0]##*/}"
            ;;
    esac
    __ltrim_colon_completions "$cur"
}

# File names for the patterns of program $1, added to COMPREPLY.
_dosutils_files()
{
    if [[ $1 == keylist ]]; then
        _filedir '@(ntx|ndx|mdx|cdx|idx|nsx)'
    else
        _filedir
    fi
}

complete -F _dosutils keylist setmark
