// Test support for windows: dialog hooks that record each question and answer from a queue.
#pragma once

#include <deque>
#include <optional>

#include <QString>
#include <QStringList>

#include "Dialogos.h"

namespace tessarine::teste {

struct TPergunta {
    QString Tipo; // "CaixaMensagem", "ShowMessage", "Aviso", "InputBox", "AbrirArquivos", "EscolherPasta"
    QString Titulo;
    QString Texto;
    unsigned Estilo = 0;
    // The open-file dialog's folder and the file chosen in it at first.
    QString Pasta{};
    QString Arquivo{};
};

// Every box a window shows lands in Perguntas; answers come from the queues, or defaults
// (No, empty text, cancelled chooser) when a queue is empty.
class TDialogosGravados {
public:
    std::vector<TPergunta> Perguntas;
    std::deque<int> Respostas;
    std::deque<QString> Textos;
    std::deque<std::optional<QStringList>> Arquivos;
    std::deque<QString> Pastas;

    TDialogos Ganchos() {
        TDialogos d;
        d.CaixaMensagem = [this](QWidget*, const QString& texto, const QString& titulo, unsigned estilo) {
            Perguntas.push_back({"CaixaMensagem", titulo, texto, estilo});
            return Tirar(Respostas, IDNO);
        };
        d.ShowMessage = [this](QWidget*, const QString& texto) { Perguntas.push_back({"ShowMessage", {}, texto}); };
        d.Aviso = [this](QWidget*, const QString& texto) { Perguntas.push_back({"Aviso", {}, texto}); };
        d.InputBox = [this](QWidget*, const QString& titulo, const QString& prompt, const QString&) {
            Perguntas.push_back({"InputBox", titulo, prompt});
            return Tirar(Textos, QString());
        };
        d.AbrirArquivos = [this](QWidget*, const QString& titulo, const QString& filtro, const QString& pasta,
                                 const QString& arquivo) {
            Perguntas.push_back({"AbrirArquivos", titulo, filtro, 0, pasta, arquivo});
            return Tirar(Arquivos, std::optional<QStringList>());
        };
        d.EscolherPasta = [this](QWidget*, const QString& prompt) {
            Perguntas.push_back({"EscolherPasta", {}, prompt});
            return Tirar(Pastas, QString());
        };
        return d;
    }

private:
    template <class T>
    static T Tirar(std::deque<T>& fila, T padrao) {
        if (!fila.empty()) {
            padrao = std::move(fila.front());
            fila.pop_front();
        }
        return padrao;
    }
};

} // namespace tessarine::teste
