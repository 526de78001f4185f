// The main window's file commands: copying out (by command or by dropping rows on the PC
// list), adding PC files, new folders, renaming in place, deleting; and the progress gauge.
#include <algorithm>
#include <climits>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>

#include "ArquivoPC.h"
#include "NomeDisco.h"
#include "NomesPC.h"
#include "formPrincipal.h"

namespace tessarine {

namespace {

// Pending window messages run at most this often while a transfer steps the gauge.
constexpr qint64 INTERVALO_EVENTOS_MS = 30;

// Thrown from the progress callback when the window is closed during a transfer: the model
// stops between two pieces (an added file is then not linked, a copied-out file not put in
// place) and the command ends without a box.
struct TInterrupcao {};

// A name of the PS2 disk that can be one PC file name.
bool CabeNoPC(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of("\\/:") == std::string::npos;
}

// The PC file of an entry inside a PC folder.
std::string CaminhoNoPC(const QString& pasta, const std::string& nome) {
#ifdef _WIN32
    const char* separador = "\\";
#else
    const char* separador = "/";
#endif
    return pasta.toStdString() + separador + Cp1252ParaUtf8(nome);
}

// A folder of this PC's own file system, where files can be copied without asking.
bool PastaLocal(const QString& caminho) {
#ifdef _WIN32
    return QDir::toNativeSeparators(caminho).contains(":\\");
#else
    return !caminho.isEmpty() && QDir::isAbsolutePath(caminho) && QFileInfo(caminho).isDir();
#endif
}

// The size of a PC file to add, measured by opening it; a file that cannot be, or is too
// large for the disk's 32-bit sizes, is an error.
int64_t TamanhoParaAdicionar(const QString& caminho) {
    const std::string nome = caminho.toStdString();
    // Opened as the model opens it: without waiting on a FIFO, and only a regular file.
    TArquivoPCEntrada f;
    if (!f.Abrir(nome)) throw Exception("Não foi possível abrir o arquivo " + nome + ": " + f.Erro() + ".");
    const int64_t tamanho = f.Tamanho();
    f.Fechar();
    if (tamanho > TPasta::TamanhoMaximoArquivo())
        throw Exception("O arquivo " + nome +
                        " tem 2 GiB ou mais; o limite para adicionar um arquivo é de 2.147.483.647 bytes.");
    return tamanho;
}

int GaugeDe(int64_t passos) { return static_cast<int>(std::clamp<int64_t>(passos, 0, INT_MAX)); }

} // namespace

// From the start of a transfer's work on the disk to its end, whatever ends it: nothing else
// that reads or changes the disk, the tree or the list may start (the PC panes stay usable);
// the wait cursor and the gauge are shown.
class TfrmPrincipal::TTransferencia {
public:
    explicit TTransferencia(TfrmPrincipal& j) : j_(j) {
        j.transferindo_ = true;
        for (QAction* a : j.findChildren<QAction*>()) {
            if (!a->objectName().startsWith("act") || a == j.actSair) continue;
            acoes_.push_back({a, a->isEnabled()});
            a->setEnabled(false);
        }
        for (QWidget* w : {static_cast<QWidget*>(j.cmbDiscos), static_cast<QWidget*>(j.treeParticao)}) {
            controles_.push_back({w, w->isEnabled()});
            w->setEnabled(false);
        }
        // The list stays readable; it starts no edit and no drag.
        gatilhos_ = j.lstArquivos->editTriggers();
        arrastar_ = j.lstArquivos->dragEnabled();
        j.lstArquivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
        j.lstArquivos->setDragEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        j.Prog->SetMinValue(0);
        j.Prog->show();
        // The first step lets the window show the gauge.
        j.relogioEventos_.invalidate();
    }
    ~TTransferencia() {
        QApplication::restoreOverrideCursor();
        j_.Prog->SetProgress(0);
        j_.Prog->hide();
        for (auto [a, ligada] : acoes_) a->setEnabled(ligada);
        for (auto [w, ligado] : controles_) w->setEnabled(ligado);
        j_.lstArquivos->setEditTriggers(gatilhos_);
        j_.lstArquivos->setDragEnabled(arrastar_);
        j_.transferindo_ = false;
    }
    TTransferencia(const TTransferencia&) = delete;
    TTransferencia& operator=(const TTransferencia&) = delete;

    // Closes the disk and the window when closing was asked for meanwhile.
    static void FecharSePedido(TfrmPrincipal& j) {
        if (!j.fecharPedido_ || j.transferindo_) return;
        j.fecharPedido_ = false;
        j.Desmontar();
        j.close();
    }

private:
    TfrmPrincipal& j_;
    std::vector<std::pair<QAction*, bool>> acoes_;
    std::vector<std::pair<QWidget*, bool>> controles_;
    QAbstractItemView::EditTriggers gatilhos_;
    bool arrastar_ = true;
};

void TfrmPrincipal::Erro(const QString& texto) { Dialogos.CaixaMensagem(this, texto, "ERRO", MB_OK | MB_ICONERROR); }

// A typed name as the disk keeps it: Windows-1252 bytes. A character outside that code page
// is refused with a message.
bool TfrmPrincipal::NomeParaDisco(const QString& texto, std::string& bytes) {
    QString motivo;
    if (NomeParaCp1252(texto, bytes, motivo)) return true;
    Erro(motivo);
    return false;
}

// A file command never ends without a word because nothing is selected: it says what to
// select, a node of the partition tree first, then the rows it acts on.
bool TfrmPrincipal::NoParaComando() {
    if (NoSelecionado()) return true;
    Dialogos.ShowMessage(this, "Select a partition or a folder in the partition tree first.");
    return false;
}

bool TfrmPrincipal::LinhasParaComando(const QString& quais) {
    if (!NoParaComando()) return false;
    if (!lstArquivos->selectedItems().isEmpty()) return true;
    Dialogos.ShowMessage(this, "Select the " + quais + " in the file list first.");
    return false;
}

// The current folder for a command that changes it; a partition whose PFS did not mount
// takes none, and says so.
TPasta* TfrmPrincipal::PastaParaComando() {
    if (!NoParaComando()) return nullptr;
    QTreeWidgetItem* no = NoSelecionado();
    TPasta* pasta = PastaDoNo(no);
    TParticao* p = pasta ? pasta->Particao : ParticaoDoNo(no);
    if (p && !p->Montada) {
        // The model's texts are UTF-8 already, names included.
        const QString porque = p->ErroMontagem.empty() ? "A partição " + QString::fromStdString(NomeEmMensagem(p->Nome)) + " não foi montada."
                                                       : QString::fromStdString(p->ErroMontagem);
        // Formatting is offered only where it would not be refused.
        const std::string impedimento = p->ImpedimentoFormatacao();
        Erro(porque + " Os comandos de arquivo não podem ser usados nela" +
             (impedimento.empty() ? QString("; ela pode ser formatada.") : ". " + QString::fromStdString(impedimento)));
        return nullptr;
    }
    return PastaAtual();
}

QString TfrmPrincipal::PastaDoPC() const {
    const auto* pastas = qobject_cast<const QFileSystemModel*>(ShellTreeView1->model());
    const QModelIndex atual = ShellTreeView1->currentIndex();
    if (!pastas || !atual.isValid()) return QString();
    return pastas->filePath(atual);
}

// ---------------------------------------------------------------------------------------------
// The progress callback: one step of the gauge per call; pending messages now and then.
void TfrmPrincipal::IncrementaProgresso(void* /*Sender*/) {
    if (Prog->Progress() < Prog->MaxValue()) Prog->SetProgress(Prog->Progress() + 1);
    // Even the clock costs, two million times: it is read every few dozen pieces.
    if ((++passosDesdeRelogio_ & 31) == 0 || !relogioEventos_.isValid()) {
        if (!relogioEventos_.isValid() || relogioEventos_.elapsed() >= INTERVALO_EVENTOS_MS) {
            QCoreApplication::processEvents();
            relogioEventos_.start();
        }
    }
    if (fecharPedido_) throw TInterrupcao{};
}

void TfrmPrincipal::CopiaArquivos(const QString& PastaDestino) {
    if (transferindo_) return;
    auto selecionadas = [this] {
        std::vector<TEntrada*> r;
        for (int i = 0; i < lstArquivos->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* l = lstArquivos->topLevelItem(i); l->isSelected()) r.push_back(EntradaDaLinha(l));
        return r;
    };
    if (!LinhasParaComando("files to copy")) return;
    QString destino = PastaDestino;
    if (destino.isEmpty()) {
        destino = Dialogos.EscolherPasta(this, "Copy to the folder....");
        if (destino.isEmpty()) return;
    }
    const TEventoProgresso progresso = [this](void* s) { IncrementaProgresso(s); };
    {
        TTransferencia t(*this);
        try {
            for (TEntrada* e : selecionadas()) {
                // Closing asked for during a box between two files.
                if (fecharPedido_) break;
                if (!e || !CabeNoPC(e->Nome)) continue;
                Prog->SetMaxValue(GaugeDe(e->Tamanho / 8192));
                Prog->SetProgress(0);
                // The model reports its own failures; the next file is tried either way.
                e->CopiarPara(CaminhoNoPC(destino, e->Nome), progresso);
            }
        } catch (const TInterrupcao&) {
        }
    }
    TTransferencia::FecharSePedido(*this);
}

void TfrmPrincipal::actCopiarParaExecute() {
    Protegido([this] { CopiaArquivos(QString()); });
}

void TfrmPrincipal::ShellListView1DragOver(QObject* /*Sender*/, QObject* Source, int /*X*/, int /*Y*/,
                                           TEstadoArraste /*State*/, bool& Accept) {
    Accept = !transferindo_ && qobject_cast<QTreeWidget*>(Source) && Source->objectName() == "lstArquivos" &&
             PastaLocal(PastaDoPC());
}

void TfrmPrincipal::ShellListView1DragDrop(QObject* /*Sender*/, QObject* /*Source*/, int /*X*/, int /*Y*/) {
    const QString pasta = PastaDoPC();
    // The drag's own run ends first: while it lasts it takes the mouse, and the PC panes
    // must stay usable during the copy.
    QMetaObject::invokeMethod(
        this, [this, pasta] { Protegido([this, &pasta] { CopiaArquivos(pasta); }); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
void TfrmPrincipal::actRenomearExecute() {
    if (transferindo_ || !LinhasParaComando("file to rename")) return;
    for (int i = 0; i < lstArquivos->topLevelItemCount(); ++i) {
        QTreeWidgetItem* l = lstArquivos->topLevelItem(i);
        if (!l->isSelected()) continue;
        lstArquivos->setFocus();
        lstArquivos->scrollToItem(l);
        lstArquivos->editItem(l, 0);
        return;
    }
}

void TfrmPrincipal::lstArquivosEdited(QTreeWidgetItem* Item, QString& S) {
    const QString antes = Item->text(0);
    if (S == antes) return;
    const QString novo = S;
    // Unless the disk takes the new name, the row keeps its text.
    S = antes;
    Protegido([&] {
        TPasta* pasta = transferindo_ ? nullptr : PastaAtual();
        TEntrada* e = EntradaDaLinha(Item);
        if (!pasta || !e) return;
        std::string bytes;
        if (!NomeParaDisco(novo, bytes)) return;
        // The model refuses (with its own message) what the disk cannot keep.
        auto indice = [&] {
            for (size_t i = 0; i < pasta->Entradas.size(); ++i)
                if (pasta->Entradas[i].get() == e) return i;
            return pasta->Entradas.size();
        };
        const size_t antesIndice = indice();
        if (!pasta->Renomear(e, bytes)) return;
        S = novo;
        // A name too long for its record moves the record: the list follows, once the edit is over.
        if (indice() != antesIndice)
            QMetaObject::invokeMethod(
                this, [this] { if (TPasta* p = PastaAtual()) ListaArquivos(p); }, Qt::QueuedConnection);
    });
}

void TfrmPrincipal::actExcluirExecute() {
    if (transferindo_) return;
    Protegido([this] {
        if (!LinhasParaComando("files to delete")) return;
        std::vector<TEntrada*> entradas;
        for (int i = 0; i < lstArquivos->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* l = lstArquivos->topLevelItem(i); l->isSelected()) entradas.push_back(EntradaDaLinha(l));
        TPasta* pasta = PastaAtual();
        if (entradas.empty() || !pasta) return;
        if (Dialogos.CaixaMensagem(this, "Confirm deletion of selected file(s)?             ", "Delete file(s)    ",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return;
        for (TEntrada* e : entradas) {
            // An entry an earlier deletion took out is not touched.
            const bool naPasta = std::any_of(pasta->Entradas.begin(), pasta->Entradas.end(),
                                             [e](const auto& x) { return x.get() == e; });
            if (naPasta) pasta->Excluir(e);
        }
        ListaArquivos(pasta);
        AtualizaTextoParticao(NoSelecionado());
    });
}

void TfrmPrincipal::actNovaPastaExecute() {
    if (transferindo_) return;
    Protegido([this] {
        TPasta* pasta = PastaParaComando();
        if (!pasta) return;
        QString nome = Dialogos.InputBox(this, "New folder", "Type in name for new folder:      ", QString());
        // Blanks and control characters at both ends go.
        qsizetype ini = 0, fim = nome.size();
        while (ini < fim && nome.at(ini).unicode() <= 32) ++ini;
        while (fim > ini && nome.at(fim - 1).unicode() <= 32) --fim;
        nome = nome.mid(ini, fim - ini);
        if (nome.isEmpty()) return;
        std::string bytes;
        if (!NomeParaDisco(nome, bytes)) return;
        // A refusal or a failure the model has reported in its own box.
        if (!pasta->NovaPasta(bytes)) return;
        // The new folder shows at once under the selected node, whose folder nodes were
        // built when it was first selected (a partition's at the mount).
        QTreeWidgetItem* no = NoSelecionado();
        // The new record goes where its folder has room: the entry is found by its name, which
        // no other entry of the folder has.
        if (no) {
            for (const auto& x : pasta->Entradas)
                if (x->Nome == bytes) NovoNoDePasta(no, *x);
            // Opened, so that the new node is seen.
            no->setExpanded(true);
        }
        AtualizaTextoParticao(no);
    });
}

void TfrmPrincipal::actNovoArquivoExecute() {
    if (transferindo_) return;
    Protegido([this] {
        TPasta* pasta = PastaParaComando();
        if (!pasta) return;
        Cx_Abrir.Filter = QString();
        // The files are looked for where the PC panes stand.
        const QString pc = PastaDoPC();
        Cx_Abrir.InitialDir = pc.isEmpty() ? QDir::homePath() : pc;
        Cx_Abrir.FileName = QString();
        if (!Cx_Abrir.Execute(Dialogos, this)) return;
        const QStringList arquivos = Cx_Abrir.Files;
        QTreeWidgetItem* no = NoSelecionado();
        const TEventoProgresso progresso = [this](void* s) { IncrementaProgresso(s); };
        {
            TTransferencia t(*this);
            Prog->SetProgress(0);
            try {
                for (const QString& a : arquivos) {
                    if (fecharPedido_) break;
                    const int64_t tamanho = TamanhoParaAdicionar(a);
                    Prog->SetMaxValue(GaugeDe(tamanho / 512));
                    Prog->SetProgress(0);
                    if (!pasta->AdicionarArquivo(a.toStdString(), progresso))
                        Dialogos.ShowMessage(this, "Falha na cópia do(s) arquivo(s)!");
                }
            } catch (const TInterrupcao&) {
            } catch (const std::exception& e) {
                // The files before it stay added; those after it are not tried.
                Erro(QString::fromUtf8(e.what()));
            }
        }
        ListaArquivos(pasta);
        AtualizaTextoParticao(no);
    });
    TTransferencia::FecharSePedido(*this);
}

} // namespace tessarine
